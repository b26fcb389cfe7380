#pragma once

#include "mesh/TextureAtlasLayout.h"
#include "mesh/TextureViewStream.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <map>

class HolmvarenMesh;

// Additive RGB adjustments (0..255 scale): per view label, per vertex index.
using VertexColorAdjustments = std::map<unsigned int, std::array<double, 3>>;
using ColorAdjustments = std::map<unsigned short, VertexColorAdjustments>;

// One patch cut out of its photograph: covered texels opaque, the margin
// filled by the gutter, the rest transparent (a null image for a patch
// without a view), and every vertex's texel-centre position as fractions of
// the image (u from the left, v from the bottom).
struct TexturePatch
{
    QImage image;
    std::map<std::uint32_t, std::array<float, 2>> textureCoordinates;
};

// Rasterises the patch's faces from the photograph at the projected vertex
// positions, adding the vertex adjustments (when given) interpolated over
// each face, into an image with margin transparent texels on every side, then
// adds the gutter of width margin. A texel whose centre falls outside the
// photograph is not read; a face of zero projected area takes the mean of its
// corners' adjustments. std::out_of_range "map::at" for a vertex missing from
// the projection or the adjustments.
TexturePatch renderPatchTexture(const Patch &patch, const HolmvarenMesh &mesh, const PatchProjection &projection,
                                const TextureRgbImage &photograph, const VertexColorAdjustments *adjustments,
                                std::uint64_t margin);
