#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Geometry>

namespace MeshCleanup {

// What a cleanup removes, as (name, count) pairs in the order the steps ran.
using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

// Switches and limits of the cleanup of a fused mesh. The defaults are the
// settings of the surface reconstruction, without a box.
struct Options
{
    // Merge vertices with identical positions.
    bool removeDuplicatedVertices = false;
    // Drop triangles that repeat a vertex index.
    bool removeLinearTriangles = true;
    // Drop repeated triangles.
    bool removeDuplicatedTriangles = true;
    // Both windings of one vertex triple count as duplicates.
    bool duplicatedTrianglesIgnoreOrientation = false;
    // Drop vertices used by no triangle.
    bool removeUnconnectedVertices = false;
    // Remove unreliable components and the largest unreliable region.
    bool runReliabilityCleanup = true;
    // Passes that grow the reliable region, then passes that shrink it.
    std::uint64_t dilationIterations = 6;
    std::uint64_t erosionIterations = 6;
    // Closed components stay unless they enclose no volume (inside-out or flat).
    bool closedComponentsByVolume = true;
    // A vertex whose confidence is at most this is unreliable.
    float confidenceThreshold = 0.0f;
    // Open components and cut-off pieces with fewer vertices are removed.
    std::uint64_t minComponentSize = 200;
    // Vertices not strictly inside are removed; project coordinates (origin + local).
    std::optional<Eigen::AlignedBox3d> boundingBox;
    // Enables the ear removal and the ear filling.
    bool earCleanup = true;
    // Peel off triangles that hang on the surface by too few neighbours.
    bool earRemoval = true;
    // Passes of the ear filling; 0 disables it.
    std::uint64_t earFillingIterations = 4;
    // A notch is closed only when its bend is below this, in degrees.
    float earFillingMaxAngle = 25.0f;
};

} // namespace MeshCleanup
