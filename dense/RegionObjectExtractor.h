#pragma once

#include <memory>

#include <QList>
#include <QPainterPath>
#include <QPolygonF>

class HolmvarenDOF;
class HolmvarenMesh;
class HolmvarenPointCloud;

namespace Approximator {
class Proxy;
}

// Cuts what lies inside a plan region out of a point cloud, a mesh or an
// orthophoto and returns it as a new object of the same kind; null means
// nothing lies inside. The source is only read. A run is called on one
// thread and parallelises inside; results do not depend on the thread count.
// With a proxy a run reports progress and may be paused or stopped (the
// "stopped" error leaves the run); without one it can be neither.
class RegionObjectExtractor
{
public:
    // Project (world) x/y outlines; an outline whose last point differs from
    // its first is closed. Overlaps cancel (odd-even).
    QList<QPolygonF> polygons;

    // The region in world coordinates, odd-even filled.
    QPainterPath regionPath() const;

    // A cloud of the source's points inside the region, in ascending index
    // order, with the source's origin and its class entries for the codes it carries.
    std::shared_ptr<HolmvarenPointCloud> run(const HolmvarenPointCloud &cloud, Approximator::Proxy *progress) const;
    // A mesh of the triangle pieces inside the region: heights and colours on
    // the source triangles' planes, texture coordinates interpolated, each
    // piece wound like its source, points and texture coordinates welded.
    std::shared_ptr<HolmvarenMesh> run(const HolmvarenMesh &mesh, Approximator::Proxy *progress) const;
    // An orthophoto on the source's pixel grid holding the pixels whose
    // centres lie inside the region, in blocks of at most 16384 pixels a side.
    std::shared_ptr<HolmvarenDOF> run(const HolmvarenDOF &orthophoto, Approximator::Proxy *progress) const;
};
