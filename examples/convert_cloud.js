// Converts a point cloud from one file format to another, each chosen by its
// file's suffix (.las, .laz, .ply, .e57, ...). The coordinates are read and
// written in the coordinate system given by its EPSG code, which must be a
// projected one (for example 32632, WGS 84 / UTM zone 32N).
//
//   korvenda --script convert_cloud.js -- INPUT OUTPUT EPSG

if (argv.length < 4)
    throw new Error("usage: korvenda --script convert_cloud.js -- INPUT OUTPUT EPSG");
var input = argv[1];
var output = argv[2];
var code = Number(argv[3]);
if (!Number.isInteger(code) || code <= 0)
    throw new Error("Not an EPSG code: " + argv[3]);

project.setCoordinateSystem(code);
var cloud = project.loadPointCloud(input);
if (!cloud.save(output))
    throw new Error("Could not write " + output);
console.log("Wrote " + cloud.size + " points of " + input + " to " + output);
