// Loads a folder of photographs into a new project, prints what each photograph
// tells of its camera, position and attitude, makes the UTM zone of the first
// photograph with a GPS position the project's coordinate system, imports the
// photographs' positions and angles as telemetry, and saves the project.
//
//   korvenda --script load_photos.js -- PHOTO_FOLDER PROJECT.Kvp

if (argv.length < 3)
    throw new Error("usage: korvenda --script load_photos.js -- PHOTO_FOLDER PROJECT.Kvp");
var folder = argv[1];
var output = argv[2];

function number(value, decimals, unit) {
    return value === undefined ? "-" : value.toFixed(decimals) + (unit || "");
}

function cameraText(metadata) {
    var name = metadata.camera ? (metadata.camera.make + " " + metadata.camera.model).trim() : "";
    var size = metadata.width + "x" + metadata.height;
    var focal = metadata.focalLength === undefined ? "" : ", f " + number(metadata.focalLength, 1, " mm");
    return (name || "unknown camera") + " " + size + focal;
}

function positionText(metadata) {
    var gps = metadata.gps;
    if (!gps)
        return "no GPS";
    return "lat " + number(gps.latitude, 7) + " lon " + number(gps.longitude, 7) +
        " alt " + number(gps.altitude, 1, " m");
}

function anglesText(metadata) {
    var angles = metadata.gimbal || metadata.flight;
    if (!angles)
        return "no angles";
    return (metadata.gimbal ? "gimbal" : "flight") + " yaw " + number(angles.yaw, 1) +
        " pitch " + number(angles.pitch, 1) + " roll " + number(angles.roll, 1);
}

project.loadImages(folder);
var images = project.images;
if (images.length === 0)
    throw new Error("No JPEG photographs in " + folder);
console.log(images.length + " photographs in " + project.workingDirectory);

images.forEach(function (image) {
    var metadata = image.metadata;
    if (!metadata) {
        console.log(image.name + ": nothing readable");
        return;
    }
    console.log(image.name + ": " + cameraText(metadata) + "; " + positionText(metadata) + "; " +
                anglesText(metadata));
});

// The WGS 84 / UTM zone (EPSG code) of a position, with the wider zones of
// south-western Norway and Svalbard.
function utmZoneCode(latitude, longitude) {
    var zone = Math.floor((longitude + 180) / 6) + 1;
    if (latitude >= 56 && latitude < 64 && longitude >= 3 && longitude < 12)
        zone = 32;
    if (latitude >= 72 && latitude < 84 && longitude >= 0 && longitude < 42)
        zone = longitude < 9 ? 31 : longitude < 21 ? 33 : longitude < 33 ? 35 : 37;
    zone = Math.min(Math.max(zone, 1), 60);
    return (latitude >= 0 ? 32600 : 32700) + zone;
}

var located = images.filter(function (image) {
    var metadata = image.metadata;
    return metadata && metadata.gps && metadata.gps.latitude !== undefined && metadata.gps.longitude !== undefined;
});
if (located.length === 0) {
    console.log("No GPS positions: the project keeps no coordinate system and no telemetry");
} else {
    var gps = located[0].metadata.gps;
    project.setCoordinateSystem(utmZoneCode(gps.latitude, gps.longitude));
    var crs = project.getCoordinateSystem();
    console.log("Coordinate system: " + crs.name + " (EPSG:" + crs.code + ")");
    var status = project.loadTelemetry(TelemetryFormat.Exif);
    console.log("Telemetry: " + project.getTelemetry().length + " photographs (" + ImportStatus[status] + ")");
}

project.save(output);
console.log("Saved " + project.path);
