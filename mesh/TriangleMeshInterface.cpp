#include "mesh/TriangleMeshInterface.h"

#include "model/HolmvarenMesh.h"

std::uint64_t MeshInterface::triangleCount() const
{
    return mMesh->triangles().size();
}

MeshInterface::Triangle MeshInterface::triangle(std::uint64_t i) const
{
    const HolmvarenMesh::Triangle &t = mMesh->triangles()[i];
    Triangle corners;
    for (int c = 0; c < 3; ++c) {
        const PointXYZRGBL &p = mMesh->point(t[std::size_t(c)]);
        corners[std::size_t(c)] = Point(p.x, p.y, p.z);
    }
    return corners;
}
