#pragma once

#include "mesh/DensityStrategies.h"
#include "model/HolmvarenPointCloud.h"

#include <memory>

class HolmvarenMesh;

namespace Approximator {
class Proxy;
}

// Samples the surface of a mesh into a new point cloud: random points on every triangle in
// proportion to its area, with the triangle's normal and its first vertex's colour and label.
// The samples depend only on the mesh and the strategy, never on the threads.
class MeshToPointCloudConverter
{
public:
    explicit MeshToPointCloudConverter(std::unique_ptr<AbstractDensityStrategy> strategy = nullptr);
    ~MeshToPointCloudConverter();

    // The mesh is not owned; it must live and stay unchanged while run() works.
    void setMesh(const HolmvarenMesh *mesh) { mMesh = mesh; }
    const HolmvarenMesh *mesh() const { return mMesh; }
    void setDensityStrategy(std::unique_ptr<AbstractDensityStrategy> strategy);
    const AbstractDensityStrategy *densityStrategy() const { return mStrategy.get(); }

    // Returns the new cloud "<mesh name>-converted" in the mesh's origin. Throws
    // std::runtime_error "Error converting Mesh" without a mesh or a strategy, and the stop
    // when the run is halted (no cloud then). progress may be null.
    HolmvarenPointCloud::Ptr run(Approximator::Proxy *progress = nullptr) const;

private:
    std::unique_ptr<AbstractDensityStrategy> mStrategy;
    const HolmvarenMesh *mMesh = nullptr;
};
