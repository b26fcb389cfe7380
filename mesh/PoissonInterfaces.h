#pragma once

#include <cstddef>
#include <vector>

// The small abstract interfaces through which points go into a Poisson
// reconstruction and its mesh comes back. They hold no data.
namespace poisson {

// Read access to one point or vertex. Colours are red, green, blue on the
// 0 to 255 scale; normals need not be of unit length.
class ReadPointInterface
{
public:
    virtual ~ReadPointInterface() = default;
    virtual void position(float &x, float &y, float &z) = 0;
    virtual void color(float &red, float &green, float &blue) = 0;
    virtual void normal(float &x, float &y, float &z) = 0;
    virtual void value(float &value) = 0;
};

// Write access to the same four attributes; each call replaces one attribute.
class WritePointInterface
{
public:
    virtual ~WritePointInterface() = default;
    virtual void setPosition(float x, float y, float z) = 0;
    virtual void setColor(float red, float green, float blue) = 0;
    virtual void setNormal(float x, float y, float z) = 0;
    virtual void setValue(float value) = 0;
};

// A mesh handed out as two walks: first its vertices, then its polygons,
// whose indices count vertices in walk order from 0. The vertex returned by
// nextVertex belongs to the mesh and stays valid until the next nextVertex
// or the mesh's destruction.
class MeshInterface
{
public:
    virtual ~MeshInterface() = default;
    // Restarts both walks.
    virtual void resetIterator() = 0;
    virtual bool hasNextVertex() = 0;
    // Only while hasNextVertex() is true.
    virtual ReadPointInterface *nextVertex() = 0;
    virtual std::size_t vertexCount() = 0;
    virtual bool hasNextPolygon() = 0;
    // Appends the next polygon's vertex indices, in winding order, to
    // indices without clearing it. Only while hasNextPolygon() is true.
    virtual void nextPolygon(std::vector<std::size_t> &indices) = 0;
    virtual std::size_t polygonCount() = 0;
};

// A source of oriented points. The point returned by next belongs to the
// source and stays valid until the next call of next or reset.
class PointCloudInterface
{
public:
    virtual ~PointCloudInterface() = default;
    // The next point delivered is the first one again.
    virtual void reset() = 0;
    virtual bool hasNext() = 0;
    // Only while hasNext() is true.
    virtual ReadPointInterface *next() = 0;
    // The number of points a full pass delivers.
    virtual std::size_t size() = 0;
    virtual bool hasNormals() = 0;
    virtual bool hasColors() = 0;
};

} // namespace poisson
