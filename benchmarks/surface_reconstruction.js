// Builds a mesh of a saved, aligned project and saves it to MESH (format by
// suffix): by default straight from the photographs with
// project.surfaceReconstruction at one depth-map level; with --method poisson
// from the dense cloud of the same level, meshed by Poisson at Medium. Prints
// one line per stage ("surface S s", or "dense S s" and "poisson S s") with
// its size. The project file is not saved.
//
//   korvenda --script surface_reconstruction.js PROJECT.Kvp -- MESH
//       [--level draft|low|medium|high] [--method surface|poisson] [--threads N]
//       [--kept SHARE]
//
// --kept is the surface's simplificationFactor (the share of triangles kept;
// the default keeps a tenth).

var usage = "usage: korvenda --script surface_reconstruction.js PROJECT.Kvp -- MESH " +
    "[--level draft|low|medium|high] [--method surface|poisson] [--threads N] [--kept SHARE]";
if (project.path === undefined || argv.length < 2)
    throw new Error(usage);
var output = argv[1];

var levels = { draft: ReconstructionLevel.Draft, low: ReconstructionLevel.Low,
               medium: ReconstructionLevel.Medium, high: ReconstructionLevel.High };
var level = ReconstructionLevel.Draft;
var method = "surface";
var threads;
var surfaceOptions = { level: level };
for (var i = 2; i < argv.length; i += 2) {
    var name = argv[i], value = argv[i + 1];
    if (value === undefined)
        throw new Error(name + " needs a value\n" + usage);
    if (name === "--level" && levels.hasOwnProperty(value))
        level = levels[value];
    else if (name === "--method" && (value === "surface" || value === "poisson"))
        method = value;
    else if (name === "--threads")
        threads = parseInt(value, 10);
    else if (name === "--kept")
        surfaceOptions.simplificationFactor = Number(value);
    else
        throw new Error("unknown option " + name + " " + value + "\n" + usage);
}

function seconds(start) { return ((Date.now() - start) / 1000).toFixed(1) + " s"; }
function save(object, path) {
    if (!object.save(path))
        throw new Error("could not save " + path);
}

var start = Date.now();
var mesh;
if (method === "surface") {
    surfaceOptions.level = level;
    mesh = project.surfaceReconstruction(surfaceOptions);
    if (!mesh)
        throw new Error("surface reconstruction gave no mesh");
    console.log("surface " + seconds(start) + ": " + mesh.size + " triangles");
} else {
    var dense = { level: level, device: Device.CPU };
    if (threads !== undefined)
        dense.maxThreads = threads;
    var cloud = project.denseReconstruction(dense);
    console.log("dense " + seconds(start) + ": " + cloud.size + " points");
    start = Date.now();
    mesh = project.calculateMesh(cloud, { level: MeshReconstructionLevel.Medium });
    console.log("poisson " + seconds(start) + ": " + mesh.size + " triangles");
}
save(mesh, output);
