// Prints what a saved project holds: its file, coordinate system, photographs
// and telemetry.
//
//   korvenda --script show_project.js PROJECT.Kvp

if (project.path === undefined)
    throw new Error("usage: korvenda --script show_project.js PROJECT.Kvp");

var crs = project.getCoordinateSystem();
console.log("Project " + project.path);
console.log("Coordinate system: " + (crs.isValid() ? crs.name : "none"));
var images = project.images;
var folder = images.length > 0 ? fs.dirname(images[0].path) : "-";
console.log("Photographs: " + images.length + " in " + folder);
images.forEach(function (image) {
    var metadata = image.metadata;
    var camera = metadata && metadata.camera ? (metadata.camera.make + " " + metadata.camera.model).trim() : "";
    console.log("  " + image.id + " " + image.name + (image.enabled ? "" : " (disabled)") +
                (camera ? " - " + camera : ""));
});
console.log("Telemetry records: " + project.getTelemetry().length);
