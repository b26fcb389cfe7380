// Loads a folder of photographs into a new project, prints what each photograph
// tells of its camera, position and attitude, and saves the project.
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

project.save(output);
console.log("Saved " + project.path);
