#pragma once

#include "model/HolmvarenPointCloud.h"

#include <memory>

class Bundle;

// Returns a new point cloud of the bundle's tie points in ascending id order,
// named "SparsePointCloud_" and the local date and time, with its origin at
// the first tie point; null when there is no bundle or no tie point.
HolmvarenPointCloud::Ptr makeSparsePointCloud(const std::shared_ptr<Bundle> &bundle);
