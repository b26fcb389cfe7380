#pragma once

#include "model/HolmvarenCloud.h"

#include <cstddef>
#include <optional>
#include <vector>

class HolmvarenPointCloud;

namespace Approximator {
class Proxy;
}

// Gives every live point of a cloud the normal of a robust plane through its
// 20 nearest points, then orients the normals: over the orientation subset a
// neighbour graph weighted by how far normals are from parallel is reduced to
// its minimum spanning forest, walked from each component's lowest vertex,
// the other points take the side of their horizontally nearest subset point,
// and the cloud is turned over when its normals point down on balance.
// The results do not depend on the thread count.
class CloudNormalsCalculator
{
public:
    using IndexList = HolmvarenCloud::IndexList;

    // cloud is not owned and may be null until run.
    CloudNormalsCalculator(HolmvarenPointCloud *cloud, int neighbourhoodSize);

    void setPointCloud(HolmvarenPointCloud *cloud) { mCloud = cloud; }
    HolmvarenPointCloud *pointCloud() const { return mCloud; }
    // Makes the subset present; an empty list turns the orientation graph off.
    void setIndices(const IndexList &indices) { mIndices = indices; }
    // Absent until set, or until a run makes it every point of its cloud.
    const std::optional<IndexList> &indices() const { return mIndices; }
    // How many nearest subset points (the point itself included) each subset point links to.
    void setNeighbourhoodSize(int size) { mNeighbourhoodSize = size; }
    int neighbourhoodSize() const { return mNeighbourhoodSize; }

    // Computes and orients the normals on the calling thread (OpenMP and TBB
    // inside), then sets the has-normals flag and emits cloudModelChanged
    // with ChangeNormals. progress may be null (no progress, pause or stop);
    // otherwise it is cast into a Main of five phases. Throws
    // std::runtime_error "No cloud selected in algorithm", "Not enough points
    // in cloud" (under 20 points) or the stop error, and std::invalid_argument
    // for a negative neighbourhood size or a subset index out of range; the
    // cloud's normals and flag are then as they were.
    void run(Approximator::Proxy *progress);

    // Negates every normal of a cloud that has normals and emits
    // cloudModelChanged with ChangeNormals; otherwise does nothing.
    static void invertNormals(HolmvarenPointCloud *cloud);

private:
    HolmvarenPointCloud *mCloud;
    int mNeighbourhoodSize;
    std::optional<IndexList> mIndices;
};
