// Georeferences the alignment of a saved project (for example one that
// align.js wrote) and saves the project again.
//
//   korvenda --script georeference.js PROJECT.Kvp -- telemetry
//   korvenda --script georeference.js PROJECT.Kvp -- gcp GCPS.txt DETECTIONS.csv [EPSG]
//
// "telemetry" adjusts the block to the photographs' telemetry and prints each
// camera's distance from its telemetry position. "gcp" adjusts it to ground
// control points: GCPS.txt holds one point per line (name easting northing
// elevation, separated by white space) in the coordinate system EPSG, and
// DETECTIONS.csv their positions in the photographs (GCP name;image
// name;x;y;enabled, pixels). It prints each GCP's and validation point's
// residual, the surveyed minus the adjusted position. Without EPSG the GCPs
// are local coordinates: the project's alignment becomes local, no longer
// tied to its coordinate system. A failed adjustment leaves the project
// file untouched and ends with an error.

var usage = "usage: korvenda --script georeference.js PROJECT.Kvp -- telemetry\n" +
    "       korvenda --script georeference.js PROJECT.Kvp -- gcp GCPS.txt DETECTIONS.csv [EPSG]";
if (project.path === undefined)
    throw new Error("no project given\n" + usage);

function fixed(value) { return value.toFixed(3); }

// Mean, median and root mean square of the numbers.
function spread(values) {
    var sorted = values.slice().sort(function (a, b) { return a - b; });
    var n = sorted.length, sum = 0, squares = 0;
    sorted.forEach(function (v) { sum += v; squares += v * v; });
    var median = n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    return "mean " + fixed(sum / n) + " m, median " + fixed(median) + " m, RMS " + fixed(Math.sqrt(squares / n)) +
        " m over " + n;
}

function difference(a, b) {
    var d = { x: a.x - b.x, y: a.y - b.y, z: a.z - b.z };
    d.length = Math.sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return d;
}

function printResidual(label, d) {
    console.log(label + ": dx " + fixed(d.x) + " dy " + fixed(d.y) + " dz " + fixed(d.z) + " |d| " + fixed(d.length) +
        " m");
}

function withTelemetry() {
    var start = Date.now();
    var bundle = project.georeferenceWithTelemetry();
    var seconds = (Date.now() - start) / 1000;
    if (bundle === undefined)
        throw new Error("Georeferencing with telemetry failed: the project has no telemetry or nothing to adjust");
    var distances = [];
    bundle.cameras.forEach(function (camera) {
        if (camera === null)
            return;
        var telemetry = project.getTelemetry(camera.id);
        if (telemetry === undefined)
            return;
        var d = difference(telemetry, camera.center);
        printResidual(project.getImage(camera.id).name, d);
        distances.push(d.length);
    });
    if (distances.length === 0)
        throw new Error("no camera with telemetry");
    console.log("camera-to-telemetry residual: " + spread(distances) + " cameras");
    console.log("adjusted in " + seconds.toFixed(2) + " s");
}

function withGroundControlPoints(gcps, detections, epsg) {
    var options = {};
    if (epsg !== undefined) {
        if (!/^[0-9]+$/.test(epsg))
            throw new Error("Not an EPSG code: " + epsg);
        options.coordinateSystem = parseInt(epsg, 10);
    } else {
        console.log("No coordinate system given: the GCPs are local coordinates and the alignment becomes local.");
    }
    var start = Date.now();
    var bundle = project.georeferenceWithGroundControlPoints(gcps, detections, options);
    var seconds = (Date.now() - start) / 1000;
    if (bundle === undefined)
        throw new Error("Georeferencing with ground control points failed: too few GCPs seen in the photographs " +
                        "(three, or two with telemetry) or the adjustment did not converge");
    var distances = { control: [], validation: [] };
    bundle.groundControlPoints.forEach(function (gcp) {
        var kind = gcp.control ? "validation" : "control";
        if (gcp.estimated === undefined) {
            console.log(kind + " point " + gcp.name + ": no adjusted position (seen in fewer than two photographs)");
            return;
        }
        var d = difference(gcp.surveyed, gcp.estimated);
        printResidual(kind + " point " + gcp.name, d);
        distances[kind].push(d.length);
    });
    ["control", "validation"].forEach(function (kind) {
        if (distances[kind].length > 0)
            console.log(kind + " point residual: " + spread(distances[kind]) + " points");
    });
    console.log("adjusted in " + seconds.toFixed(2) + " s");
}

if (argv[1] === "telemetry" && argv.length === 2)
    withTelemetry();
else if (argv[1] === "gcp" && (argv.length === 4 || argv.length === 5))
    withGroundControlPoints(argv[2], argv[3], argv[4]);
else
    throw new Error(usage);

project.save();
console.log("Saved " + project.path);
