#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>

class HolmvarenMesh;

// A source of triangles, read by index; corners in the source's own coordinates.
template<typename T>
class TriangleMeshInterface
{
public:
    using Point = Eigen::Matrix<T, 3, 1>;
    using Triangle = std::array<Point, 3>;

    virtual ~TriangleMeshInterface() = default;
    virtual std::uint64_t triangleCount() const = 0;
    // i < triangleCount()
    virtual Triangle triangle(std::uint64_t i) const = 0;
};

// The triangles of a mesh in its local (origin-relative) coordinates. Does not own the mesh,
// which must outlive the adaptor.
class MeshInterface : public TriangleMeshInterface<float>
{
public:
    explicit MeshInterface(const HolmvarenMesh *mesh) : mMesh(mesh) {}

    std::uint64_t triangleCount() const override;
    Triangle triangle(std::uint64_t i) const override;

private:
    const HolmvarenMesh *mMesh;
};
