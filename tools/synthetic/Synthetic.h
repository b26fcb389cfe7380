#pragma once

// Synthetic survey scenes with known truth, for tests and benchmarks.
//
// The library writes its own camera models (Camera.h, from the published
// pinhole, Brown-Conrady, equidistant fisheye and equirectangular models),
// so a fault of the program's camera layer cannot hide in the truth.
//
// Getting a scene:
//   - Views only (no images; up to thousands of views): fill a
//     synthetic::ViewsOnlyOptions (camera, flight, noise, wrong matches,
//     seed) and call synthetic::makeViewsOnlyScene. The result holds the
//     truth (poses, telemetry, surface points with exact observations),
//     noisy keypoints per view and pairwise matches.
//       synthetic::ViewsOnlyOptions options;
//       options.flight.count = 24;
//       options.pixelNoise = 0.3;
//       const synthetic::ViewsOnlyScene scene = synthetic::makeViewsOnlyScene(options);
//   - A bundle for the alignment code: synthetic::makeBundle(scene.truth,
//     options) in SyntheticBundle.h (library korvenda_synthetic_support).
//
// Conventions everywhere: world frame x east, y north, z up, metres, in the
// truth's CRS after adding its origin; poses are world-to-camera rotations
// with camera centres (camera x right, y down, z forward); pixel centre of
// the top-left pixel at (0, 0); rolling-shutter time -1 at the top edge and
// +1 at the bottom edge.

#include "tools/synthetic/Camera.h"
#include "tools/synthetic/Flight.h"
#include "tools/synthetic/Noise.h"
#include "tools/synthetic/Pose.h"
#include "tools/synthetic/Terrain.h"
#include "tools/synthetic/Truth.h"
#include "tools/synthetic/ViewsOnlyScene.h"
