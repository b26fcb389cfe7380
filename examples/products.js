// Computes the survey products of an aligned project: its digital surface
// model (saved as OUT/dsm.tif), the traditional orthophoto over it
// (OUT/ortho.tif with its world file), contour lines (kept in the project)
// and, when asked, a true orthophoto of the surface model
// (OUT/true_ortho.tif). The point cloud is the project's first one, or
// FILE's (--cloud), or a new dense cloud (--dense) when the project holds
// none. Prints one line per stage and saves the project.
//
//   korvenda --script products.js PROJECT.Kvp -- OUT [--dense draft|low]
//       [--cloud FILE] [--cell 0.05] [--interval 0.25] [--true PIXELS_PER_M]
//       [--threads N]

var usage = "usage: korvenda --script products.js PROJECT.Kvp -- OUT [--dense draft|low] [--cloud FILE] " +
    "[--cell 0.05] [--interval 0.25] [--true PIXELS_PER_M] [--threads N]";
if (project.path === undefined || argv.length < 2)
    throw new Error(usage);
var out = argv[1];

var levels = { draft: ReconstructionLevel.Draft, low: ReconstructionLevel.Low };
var options = { cell: 0.05, interval: 0.25 };
function positive(name, value) {
    var number = Number(value);
    if (!(number > 0) || !isFinite(number))
        throw new Error(name + " needs a positive number, not " + value + "\n" + usage);
    return number;
}
for (var i = 2; i < argv.length; i += 2) {
    var name = argv[i], value = argv[i + 1];
    if (value === undefined)
        throw new Error(name + " needs a value\n" + usage);
    if (name === "--dense" && levels.hasOwnProperty(value))
        options.dense = levels[value];
    else if (name === "--cloud")
        options.cloud = value;
    else if (name === "--cell")
        options.cell = positive(name, value);
    else if (name === "--interval")
        options.interval = positive(name, value);
    else if (name === "--true")
        options.trueResolution = positive(name, value);
    else if (name === "--threads")
        options.threads = Math.floor(positive(name, value));
    else
        throw new Error("unknown option " + name + " " + value + "\n" + usage);
}
if (!fs.isdir(out) && !fs.mkdir(out, true))
    throw new Error("cannot make the folder " + out);

function seconds(start) { return ((Date.now() - start) / 1000).toFixed(1) + " s"; }
function fixed(value) { return Number(value).toFixed(3); }
function rectText(rect) {
    return "rect " + fixed(rect.x) + " " + fixed(rect.y) + " " + fixed(rect.width) + " x " + fixed(rect.height);
}
function orthophotoLine(label, orthophoto, start) {
    console.log(label + ": pixel " + fixed(orthophoto.resolution) + " m, " + orthophoto.size.width + " x " +
                orthophoto.size.height + " px, " + rectText(orthophoto.rect) + ", " + seconds(start));
}
function save(object, path, saveOptions) {
    if (!(saveOptions === undefined ? object.save(path) : object.save(path, saveOptions)))
        throw new Error("could not save " + path);
}

var start = Date.now();
var cloud;
if (options.cloud !== undefined) {
    cloud = project.loadPointCloud(options.cloud);
    console.log("cloud: " + cloud.size + " points from " + options.cloud + ", " + seconds(start));
} else if (project.pointClouds.length > 0) {
    cloud = project.pointClouds[0];
    console.log("cloud: " + cloud.size + " points of the project");
} else if (options.dense !== undefined) {
    var dense = { level: options.dense, device: Device.CPU };
    if (options.threads !== undefined)
        dense.maxThreads = options.threads;
    cloud = project.denseReconstruction(dense);
    console.log("dense: " + cloud.size + " points, " + seconds(start));
} else {
    throw new Error("the project holds no point cloud: give --dense or --cloud\n" + usage);
}

start = Date.now();
var dsm = project.calculateDigitalSurfaceModel(cloud, { cellSize: options.cell });
save(dsm, fs.join([out, "dsm.tif"]));
console.log("dsm: cell " + fixed(options.cell) + " m, " + dsm.size + " triangles, " + seconds(start));

start = Date.now();
var orthophoto = project.calculateTraditionalOrthophoto(dsm);
save(orthophoto, fs.join([out, "ortho.tif"]), { split: false });
orthophotoLine("orthophoto", orthophoto, start);

start = Date.now();
var contours = project.calculateContours(dsm, options.interval);
console.log("contours: every " + fixed(options.interval) + " m, " + contours.name + ", " + seconds(start));

if (options.trueResolution !== undefined) {
    start = Date.now();
    var trueOrthophoto = project.calculateTrueOrthophoto(dsm, { resolution: options.trueResolution });
    save(trueOrthophoto, fs.join([out, "true_ortho.tif"]), { split: false });
    orthophotoLine("true orthophoto", trueOrthophoto, start);
}

start = Date.now();
project.save();
console.log("saved " + project.path + ", " + seconds(start));
