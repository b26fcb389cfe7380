#pragma once

#include "nurvo/Point.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace nurvo::fusion {

// The median fusion's in-memory octree over one vector of points (not owned;
// it must outlive the tree). A point descends while 0.75 x its scale fits the
// child's edge, to depth 21 at most; a node may hold points and children.
// Codes: root 1, child i of c is 8c + i (bit 2 upper x, bit 1 upper y, bit 0
// upper z; a coordinate equal to the centre is upper). Read-only once built.
class Octree
{
public:
    struct Node
    {
        std::uint64_t code = 1;
        // Indices into points, ascending.
        std::vector<std::uint64_t> items;
        // Bit i set when child i exists.
        std::uint8_t childMask = 0;
    };

    // Builds the tree; the result does not depend on the number of threads.
    explicit Octree(const std::vector<Point> &points);

    // Returns one point per childless node that holds points, in ascending
    // code: the medians (upper median for even counts) of position, normal
    // (then normalised unless zero), scale and colour, view index 0.
    std::vector<Point> collapse() const;
    // Appends the indices of the points inside the tube of radius 1.4 s and
    // half-length 15 s around the line through position along the unit normal.
    void tubeQuery(const Eigen::Vector3f &position, const Eigen::Vector3f &normal, float scale,
                   std::vector<std::uint64_t> &result) const;
    // Returns the depth of a code: (significant bits - 1) / 3.
    static int depthOf(std::uint64_t code);

    const std::vector<Point> *points;
    Eigen::Vector3f center = Eigen::Vector3f::Zero();
    float halfSize = 0.f;
    float insertionFactor = 0.75f;
    float tubeRadiusFactor = 1.4f;
    float tubeLengthFactor = 15.f;
    float minNormalCosine = 0.8660254f;
    std::map<std::uint64_t, Node> nodes;
    std::array<float, 22> halfSizes{};
};

// Returns the median of values as defined for the fusion: the element at n / 2
// of the ascending order. Reorders values; 0 for an empty vector.
float upperMedian(std::vector<float> &values);

} // namespace nurvo::fusion
