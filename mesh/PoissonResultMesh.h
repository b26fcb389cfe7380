#pragma once

#include "mesh/PoissonInterfaces.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include <Eigen/Core>

namespace poisson {

// One vertex handed out by the result mesh; attributes the result lacks are zero.
class WrappedVertex : public ReadPointInterface, public WritePointInterface
{
public:
    void position(float &x, float &y, float &z) override;
    void color(float &red, float &green, float &blue) override;
    void normal(float &x, float &y, float &z) override;
    void value(float &value) override;
    void setPosition(float x, float y, float z) override;
    void setColor(float red, float green, float blue) override;
    void setNormal(float x, float y, float z) override;
    void setValue(float value) override;

private:
    std::array<float, 3> mPosition{};
    float mValue = 0.0f;
    std::array<float, 3> mNormal{};
    std::array<float, 3> mColor{};
};

// The extracted surface in memory. normals, colors and densities are either
// empty or as long as points.
struct CoredMeshData
{
    std::vector<Eigen::Vector3d> points;
    std::vector<Eigen::Vector3d> normals;
    std::vector<Eigen::Vector3d> colors;
    std::vector<double> densities;
    std::vector<Eigen::Vector3i> triangles;
};

// Maps reconstruction coordinates back to input coordinates: a 4x4 position
// matrix and a 3x3 normal matrix, both stored column by column.
struct VertexTransform
{
    std::array<float, 16> position{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 9> normal{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The result of a reconstruction as a MeshInterface: vertices are produced
// one at a time from the mesh data, transformed (positions with the
// translation column, normals not renormalised), density and colour copied.
// Used by one thread at a time.
class WrappedCoredMesh : public MeshInterface
{
public:
    // Throws std::invalid_argument when an attribute list is neither empty
    // nor as long as the points.
    WrappedCoredMesh(CoredMeshData data, const VertexTransform &transform);

    void resetIterator() override;
    bool hasNextVertex() override;
    ReadPointInterface *nextVertex() override;
    std::size_t vertexCount() override;
    bool hasNextPolygon() override;
    void nextPolygon(std::vector<std::size_t> &indices) override;
    std::size_t polygonCount() override;

private:
    CoredMeshData mData;
    VertexTransform mTransform;
    std::unique_ptr<WrappedVertex> mCurrent;
    std::size_t mVertexCounter = 0;
    std::size_t mPolygonCounter = 0;
};

} // namespace poisson
