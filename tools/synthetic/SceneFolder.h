#pragma once

#include "tools/synthetic/Metadata.h"
#include "tools/synthetic/Presets.h"
#include "tools/synthetic/Truth.h"

#include <QString>

#include <cstdint>

namespace synthetic {

struct FolderOptions
{
    std::uint64_t seed = 1;
    int threads = 0;     // 0: every core
    bool colmap = false; // also write the truth as a colmap text model (colmap/)
    int views = 0;       // render only the first views (0: all); the truth keeps every view
};

// Builds the preset's scene for the seed: the world and the truth (cameras,
// poses, telemetry, surface points with observations, targets, volumes).
SceneTruth buildScene(const Preset &preset, std::uint64_t seed, World *world = nullptr);

// The EXIF/XMP content of a view's photograph: its noisy telemetry, the
// camera on a 6.4 mm wide sensor, the capture time start + view.time.
PhotoMetadata photoMetadata(const SceneTruth &truth, const ViewTruth &view, const QDateTime &start);

// Renders the preset into folder (created when missing):
//   images/IMG_0001.jpg ...   the photographs, with EXIF/XMP metadata
//   depth/IMG_0001.pfm ...    depth maps of the chosen views
//   truth.json                the truth (layout in tools/synthetic/TRUTH.md)
//   gcp.txt                   targets: name easting northing height (CRS)
//   gcp_observations.txt      name;image base name;x;y;1 of every visible target
//   colmap/                   cameras.txt, images.txt, points3D.txt (on request)
// The same preset and seed give byte-identical files for any thread count.
// Throws std::runtime_error when a file cannot be written.
SceneTruth renderFolder(const Preset &preset, const FolderOptions &options, const QString &folder);

} // namespace synthetic
