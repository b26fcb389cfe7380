// Loads a folder of photographs, aligns them and computes their dense point
// cloud, which is saved to CLOUD (format by suffix: .laz, .las, .ply, .e57)
// in the project's coordinate system. Prints the time of every stage.
//
//   korvenda --script dense.js -- PHOTO_FOLDER CLOUD [--epsg CODE]
//       [--level extreme|high|medium|low|draft] [--device cpu|gpu] [--threads N]
//       [--project PROJECT.Kvp]

var usage = "usage: korvenda --script dense.js -- PHOTO_FOLDER CLOUD [--epsg CODE] " +
    "[--level extreme|high|medium|low|draft] [--device cpu|gpu] [--threads N] [--project PROJECT.Kvp]";
if (argv.length < 3)
    throw new Error(usage);
var folder = argv[1];
var output = argv[2];

var levels = { extreme: ReconstructionLevel.Extreme, high: ReconstructionLevel.High,
               medium: ReconstructionLevel.Medium, low: ReconstructionLevel.Low, draft: ReconstructionLevel.Draft };
var devices = { cpu: Device.CPU, gpu: Device.GPU };

var alignment = {};
var dense = { level: ReconstructionLevel.High, device: Device.GPU };
var epsg, projectPath;
for (var i = 3; i < argv.length; i += 2) {
    var name = argv[i], value = argv[i + 1];
    if (value === undefined)
        throw new Error(name + " needs a value\n" + usage);
    if (name === "--epsg")
        epsg = parseInt(value, 10);
    else if (name === "--level" && levels.hasOwnProperty(value))
        dense.level = levels[value];
    else if (name === "--device" && devices.hasOwnProperty(value))
        dense.device = devices[value];
    else if (name === "--threads") {
        alignment.maxThreads = parseInt(value, 10);
        dense.maxThreads = alignment.maxThreads;
    } else if (name === "--project")
        projectPath = value;
    else
        throw new Error("unknown option " + name + " " + value + "\n" + usage);
}

function seconds(start) { return ((Date.now() - start) / 1000).toFixed(1); }

var start = Date.now();
project.loadImages(folder);
if (epsg !== undefined) {
    project.setCoordinateSystem(epsg);
    project.loadTelemetry(TelemetryFormat.Exif);
}
console.log("load " + seconds(start) + " s: " + project.images.length + " photographs");

start = Date.now();
var cameras = project.bundleAdjustment(alignment).cameras;
var oriented = cameras.filter(function (camera) { return camera !== null; }).length;
console.log("align " + seconds(start) + " s: oriented " + oriented + "/" + cameras.length);

start = Date.now();
var cloud = project.denseReconstruction(dense);
console.log("dense " + seconds(start) + " s: " + cloud.size + " points");

if (!cloud.save(output))
    throw new Error("could not save " + output);
if (projectPath !== undefined)
    project.save(projectPath);
console.log("Saved " + output);
