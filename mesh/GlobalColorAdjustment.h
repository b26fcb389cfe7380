#pragma once

#include "mesh/TexturePatchExtraction.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace Approximator {
class Main;
}

// A seam vertex v and two of its neighbours u and w along the seam.
struct SeamVertexRecord
{
    std::uint32_t v;
    std::uint32_t u;
    std::uint32_t w;
};

using SeamColor = std::array<unsigned char, 3>;
// Per neighbour label, per seam vertex: the vertex's colour in one view.
using ViewSeamColors = std::map<unsigned short, std::map<unsigned int, SeamColor>>;
// Per view label: that view's seam colours.
using SeamColors = std::map<unsigned short, ViewSeamColors>;

// The seam records of p against q: for every vertex of p's border with at
// least two common border neighbours in q (ascending), one record per pair
// of those neighbours.
std::vector<SeamVertexRecord> seamVertexRecords(const Patch &p, const Patch &q);

// The colour of a seam vertex at pixel p with its seam neighbours at pixels
// u and w (null for none): the bilinear sample at p, plus samples every half
// pixel towards each neighbour weighted by their distance fraction; rounded
// half away from zero.
SeamColor seamColor(const TextureRgbImage &image, const std::array<double, 2> &p, const std::array<double, 2> *u,
                    const std::array<double, 2> *w);

// Samples the seam vertices of the patches at positions of view label in the
// photograph; records are merged in patch order, a later one replacing an
// earlier colour. Patches run in parallel.
void samplePatchSeamColors(const std::vector<std::uint64_t> &positions, const std::vector<Patch> &patches,
                           const HolmvarenMesh &mesh, const CameraModel &camera, const Pose &pose,
                           const TextureRgbImage &image, ViewSeamColors &out);

// Builds and solves the least-squares problem: smoothness between the two
// ends of every patch edge, Huber (2.0) agreement of the two sides of every
// seam vertex. Steps phases 1 and 2 of main when given. "map::at" when a
// seam lacks its other side.
ColorAdjustments solveColorAdjustments(const std::vector<Patch> &patches, const HolmvarenMesh &mesh,
                                       const SeamColors &seamColors, Approximator::Main *main);
