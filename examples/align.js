// Loads a folder of photographs into a new project, aligns them and saves the
// project. With --epsg the project takes that coordinate system and the
// photographs' GPS positions as telemetry, which guides the pair selection.
//
//   korvenda --script align.js -- PHOTO_FOLDER PROJECT.Kvp [--epsg CODE]
//       [--mode global|hybrid|incremental] [--pairs mixed|all|generic|telemetry]
//       [--threads N]

var usage = "usage: korvenda --script align.js -- PHOTO_FOLDER PROJECT.Kvp [--epsg CODE] " +
    "[--mode global|hybrid|incremental] [--pairs mixed|all|generic|telemetry] [--threads N]";
if (argv.length < 3)
    throw new Error(usage);
var folder = argv[1];
var output = argv[2];

var modes = { global: BundleAdjustmentMode.Global, hybrid: BundleAdjustmentMode.Hybrid,
              incremental: BundleAdjustmentMode.Incremental };
var pairs = { mixed: PairSelection.Mixed, all: PairSelection.All, generic: PairSelection.Generic,
              telemetry: PairSelection.Telemetry };

var options = {};
var epsg;
for (var i = 3; i < argv.length; i += 2) {
    var name = argv[i], value = argv[i + 1];
    if (value === undefined)
        throw new Error(name + " needs a value\n" + usage);
    if (name === "--epsg")
        epsg = parseInt(value, 10);
    else if (name === "--mode" && modes.hasOwnProperty(value))
        options.mode = modes[value];
    else if (name === "--pairs" && pairs.hasOwnProperty(value))
        options.pairSelection = pairs[value];
    else if (name === "--threads")
        options.maxThreads = parseInt(value, 10);
    else
        throw new Error("unknown option " + name + " " + value + "\n" + usage);
}

project.loadImages(folder);
var total = project.images.length;
console.log(total + " photographs in " + project.workingDirectory);

if (epsg !== undefined) {
    project.setCoordinateSystem(epsg);
    var status = project.loadTelemetry(TelemetryFormat.Exif);
    console.log("Telemetry: " + project.getTelemetry().length + " photographs (" + ImportStatus[status] + ")");
}

var bundle = project.bundleAdjustment(options);
var cameras = bundle.cameras;
var oriented = cameras.filter(function (camera) { return camera !== null; }).length;
console.log("oriented " + oriented + "/" + cameras.length);

project.save(output);
console.log("Saved " + project.path);
