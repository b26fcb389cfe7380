#pragma once

#include "mesh/TexturePatchExtraction.h"
#include "model/HolmvarenMesh.h"

#include <vector>

namespace Approximator {
class Proxy;
}

// The texture data of a mesh, built aside and then swapped in.
struct MeshTextureData
{
    std::vector<HolmvarenMesh::Texture> textures;
    std::vector<HolmvarenMesh::UvPosition> uvPositions;
    std::vector<HolmvarenMesh::UvTriple> triangleUvIds;
};

// Copies the patch images to their places, scales every atlas down by
// 2^level, gives every vertex of every placed patch one texture coordinate in
// its atlas and every triangle its index triple; the triangles of patches
// without a view, and of patches no atlas holds (named on standard output),
// go to one last 1 x 1 transparent texture with the coordinate (0.5, 0.5).
// With a proxy: a stepper over the placed pixels and check points per atlas.
MeshTextureData assembleTextureAtlases(const std::vector<Patch> &patches,
                                       const std::vector<TexturePatch> &texturePatches,
                                       const std::vector<TextureAtlasData> &atlases, const std::vector<HolmvarenMesh::Triangle> &meshTriangles,
                                       unsigned level, Approximator::Proxy *progress);

// Replaces the mesh's textures, coordinates and index triples by data, then
// emits cloudModelChanged(ChangeAll) and texturesChanged.
void replaceMeshTextureData(HolmvarenMesh &mesh, MeshTextureData &&data);
