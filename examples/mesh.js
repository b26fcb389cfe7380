// Meshes the first point cloud of a project, simplifies the mesh, textures
// it from the project's photographs and saves it to MESH (format by suffix;
// .obj writes its materials and texture atlases beside it). Prints the time
// of every stage.
//
//   korvenda --script mesh.js -- PROJECT.Kvp MESH [--level extreme|high|medium|low]
//       [--max-triangles N] [--texture full|half|quarter] [--no-color-correction]

var usage = "usage: korvenda --script mesh.js -- PROJECT.Kvp MESH [--level extreme|high|medium|low] " +
    "[--max-triangles N] [--texture full|half|quarter] [--no-color-correction]";
if (argv.length < 3)
    throw new Error(usage);
var output = argv[2];

var levels = { extreme: MeshReconstructionLevel.Extreme, high: MeshReconstructionLevel.High,
               medium: MeshReconstructionLevel.Medium, low: MeshReconstructionLevel.Low };
var textureLevels = { full: TextureResolutionLevel.Full, half: TextureResolutionLevel.Half,
                      quarter: TextureResolutionLevel.Quarter };
var meshOptions = { level: MeshReconstructionLevel.Medium };
var maxTriangles = 1000000;
var texture = {};
for (var i = 3; i < argv.length; ++i) {
    var name = argv[i];
    if (name === "--no-color-correction") {
        texture.colorCorrection = false;
        continue;
    }
    var value = argv[++i];
    if (value === undefined)
        throw new Error(name + " needs a value\n" + usage);
    if (name === "--level" && levels.hasOwnProperty(value))
        meshOptions.level = levels[value];
    else if (name === "--max-triangles")
        maxTriangles = parseInt(value, 10);
    else if (name === "--texture" && textureLevels.hasOwnProperty(value))
        texture.level = textureLevels[value];
    else
        throw new Error("unknown option " + name + " " + value + "\n" + usage);
}
if (project.pointClouds.length === 0)
    throw new Error("the project holds no point cloud");

function seconds(start) { return ((Date.now() - start) / 1000).toFixed(1); }

var start = Date.now();
var mesh = project.calculateMesh(project.pointClouds[0], meshOptions);
console.log("mesh " + seconds(start) + " s: " + mesh.size + " triangles");

start = Date.now();
if (mesh.size > maxTriangles)
    mesh = mesh.simplify({ maxTriangles: maxTriangles });
console.log("simplify " + seconds(start) + " s: " + mesh.size + " triangles");

start = Date.now();
mesh.calculateTexture(texture);
console.log("texture " + seconds(start) + " s");

start = Date.now();
if (!mesh.save(output))
    throw new Error("could not save " + output);
console.log("save " + seconds(start) + " s: " + output);
