#include "mesh/PoissonResultMesh.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace poisson {

void WrappedVertex::position(float &x, float &y, float &z)
{
    x = mPosition[0];
    y = mPosition[1];
    z = mPosition[2];
}

void WrappedVertex::color(float &red, float &green, float &blue)
{
    red = mColor[0];
    green = mColor[1];
    blue = mColor[2];
}

void WrappedVertex::normal(float &x, float &y, float &z)
{
    x = mNormal[0];
    y = mNormal[1];
    z = mNormal[2];
}

void WrappedVertex::value(float &value)
{
    value = mValue;
}

void WrappedVertex::setPosition(float x, float y, float z)
{
    mPosition = {x, y, z};
}

void WrappedVertex::setColor(float red, float green, float blue)
{
    mColor = {red, green, blue};
}

void WrappedVertex::setNormal(float x, float y, float z)
{
    mNormal = {x, y, z};
}

void WrappedVertex::setValue(float value)
{
    mValue = value;
}

namespace {

void requireEmptyOrSized(std::size_t size, std::size_t points, const char *what)
{
    if (size != 0 && size != points)
        throw std::invalid_argument(std::string("Poisson result: ") + what + " do not match the vertices");
}

} // namespace

WrappedCoredMesh::WrappedCoredMesh(CoredMeshData data, const VertexTransform &transform)
    : mData(std::move(data))
    , mTransform(transform)
{
    const std::size_t n = mData.points.size();
    requireEmptyOrSized(mData.normals.size(), n, "normals");
    requireEmptyOrSized(mData.colors.size(), n, "colours");
    requireEmptyOrSized(mData.densities.size(), n, "densities");
}

void WrappedCoredMesh::resetIterator()
{
    mVertexCounter = 0;
    mPolygonCounter = 0;
}

bool WrappedCoredMesh::hasNextVertex()
{
    return mVertexCounter < vertexCount();
}

ReadPointInterface *WrappedCoredMesh::nextVertex()
{
    const std::size_t i = mVertexCounter;
    auto vertex = std::make_unique<WrappedVertex>();
    const std::array<float, 16> &m = mTransform.position;
    const float x = float(mData.points[i].x());
    const float y = float(mData.points[i].y());
    const float z = float(mData.points[i].z());
    vertex->setPosition(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                        m[2] * x + m[6] * y + m[10] * z + m[14]);
    if (!mData.normals.empty()) {
        const std::array<float, 9> &n = mTransform.normal;
        const float nx = float(mData.normals[i].x());
        const float ny = float(mData.normals[i].y());
        const float nz = float(mData.normals[i].z());
        vertex->setNormal(n[0] * nx + n[3] * ny + n[6] * nz, n[1] * nx + n[4] * ny + n[7] * nz,
                          n[2] * nx + n[5] * ny + n[8] * nz);
    }
    if (!mData.densities.empty())
        vertex->setValue(float(mData.densities[i]));
    if (!mData.colors.empty())
        vertex->setColor(float(mData.colors[i].x()), float(mData.colors[i].y()), float(mData.colors[i].z()));
    // The previous vertex goes only once the new one is in place.
    mCurrent = std::move(vertex);
    ++mVertexCounter;
    return mCurrent.get();
}

std::size_t WrappedCoredMesh::vertexCount()
{
    return mData.points.size();
}

bool WrappedCoredMesh::hasNextPolygon()
{
    return mPolygonCounter < polygonCount();
}

void WrappedCoredMesh::nextPolygon(std::vector<std::size_t> &indices)
{
    const Eigen::Vector3i &t = mData.triangles[mPolygonCounter];
    indices.reserve(indices.size() + 3);
    for (int k = 0; k < 3; ++k)
        indices.push_back(std::size_t(std::int64_t(t[k])));
    ++mPolygonCounter;
}

std::size_t WrappedCoredMesh::polygonCount()
{
    return mData.triangles.size();
}

} // namespace poisson
