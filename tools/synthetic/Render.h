#pragma once

#include "tools/synthetic/World.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace synthetic {

struct RenderOptions
{
    int supersampling = 3;       // s x s rays per pixel on a regular grid
    double blur = 0.0;           // sigma of a Gaussian blur, pixels (0: none)
    double noise = 0.0;          // sigma of the sensor noise, 8-bit levels (0: none)
    std::uint32_t noiseSeed = 0; // the noise is a hash of pixel, channel and seed
    int threads = 0;             // 0: every core
    bool depth = false;          // also compute the depth map
};

struct RenderedView
{
    QImage image; // RGB888
    // Row-major, top row first: camera z of the surface seen through the
    // pixel centre (spherical views: the distance along the ray); 0 where
    // the ray meets no surface. Empty unless asked.
    std::vector<float> depth;
};

// Ray-casts a view on the CPU, rows in parallel. Every pixel depends on its
// own rays and hash only, so any thread count gives the same bytes.
RenderedView render(const World &world, const Intrinsics &camera, const Pose &pose, const RenderOptions &options);

// Runs body(row) for rows 0 .. rows - 1 on threads workers (0: every core).
void parallelRows(int rows, int threads, const std::function<void(int)> &body);

// Portable float map: "Pf" header (grey), width and height, scale -1
// (little-endian), rows from the bottom up as the format has it. Input and
// output here are top row first. Write returns false on a write error;
// read throws std::runtime_error on a malformed file.
bool writePfm(const QString &path, int width, int height, const std::vector<float> &values);
std::vector<float> readPfm(const QString &path, int &width, int &height);

} // namespace synthetic
