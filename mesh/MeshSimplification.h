#pragma once

#include "model/HolmvarenMesh.h"
#include "nurvo/fusion/MeshIO.h"

#include <cstdint>
#include <vector>

namespace Approximator {
class Proxy;
}

// Reduces a mesh to at most maxTriangles triangles by quadric-error edge
// collapses, carrying colour and value through the collapses; returns a new
// mesh and only reads the source.
class MeshSimplification
{
public:
    // mesh is not owned; it must stay alive and unchanged while run() works.
    MeshSimplification(std::uint64_t maxTriangles, const HolmvarenMesh *mesh);

    std::uint64_t maxTriangles() const { return mMaxTriangles; }
    void setMaxTriangles(std::uint64_t n) { mMaxTriangles = n; }
    const HolmvarenMesh *mesh() const { return mMesh; }
    void setMesh(const HolmvarenMesh *mesh) { mMesh = mesh; }

    // Returns the simplified mesh: the source's name, origin and has-normals
    // flag (area-weighted normals when set), its colours and values blended,
    // only used vertices, no textures. A maximum above 2,147,483,647 counts as
    // that. Throws std::invalid_argument without a mesh, for a triangle index
    // not below the point count, more than 2,147,483,647 points or more than
    // 715,827,882 triangles (before any work); throws the stop error when halted.
    HolmvarenMesh::Ptr run(Approximator::Proxy &progress) const;

private:
    const HolmvarenMesh *mMesh;
    std::uint64_t mMaxTriangles;
};

// Simplifies one fused mesh part towards target triangles, positions only,
// keeping every boundary vertex fixed. With collapsibleVertices only the
// listed vertices may take part in a collapse (null: all). The result has no
// reliability values. Throws std::invalid_argument, before any work, for a
// face or listed index that is not a vertex index, more than 2,147,483,647
// vertices or more than 715,827,882 faces.
MeshIO::Mesh simplifyMeshIO(const MeshIO::Mesh &part, std::uint64_t target,
                            const std::vector<int> *collapsibleVertices);
