#pragma once

#include "nurvo/CompressedPoint.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The point fusion's spatial store: an octree whose leaves buffer points in
// memory and spill them into one cell file per node in folder (named by the
// node id in octal, "1.bin" for the root; layout: the record count as 64-bit
// little-endian, then the 25-byte records). A node holding more than
// maxPointsPerNode points is split (below maxLevel); the largest buffers are
// flushed while all buffers together hold maxPointsInMemory or more, or one
// holds maxPointsPerNode. One user at a time, no locks. Destroying the octree
// keeps every file.
class OutOfCoreOctree
{
public:
    class Node
    {
    public:
        // Makes the eight children when there are none; deletes files left
        // at their paths (the file system's error when that fails).
        void createChildren();
        // Appends the buffered points to the file; false when it cannot be
        // opened or written.
        bool flush();
        // Moves up to maxCount records from the end of the file into the
        // buffer, then shortens the file (deletes it when emptied). Throws
        // nurvo::IOError "Failed reading file" when the records cannot be
        // read, leaving file and counts unchanged.
        void readBack(std::uint64_t maxCount);
        // The points on disk plus the buffered ones.
        std::uint64_t total() const { return pointsOnDisk + points.size(); }
        bool isLeaf() const { return !children[0]; }

        // 1 for the root; child i of node p has id p * 8 + i.
        std::uint64_t id = 1;
        // Child i lies in the upper half of x for bit 2, of y for bit 1, of z for bit 0.
        std::array<Node *, 8> children{};
        std::vector<CompressedPoint> points;
        Eigen::Vector3f center = Eigen::Vector3f::Zero();
        float halfSize = 0.f;
        std::uint64_t pointsOnDisk = 0;
        std::string path;
        // Owned by the octree's node map; set for every node it creates.
        OutOfCoreOctree *tree = nullptr;
        // Set once the level limit has been reported for this node.
        bool reportedMaxLevel = false;
    };

    // Creates folder when needed (its parent must exist; nurvo::IOError "Could
    // not create OutOfCoreOctree folder" otherwise) and the root over the box
    // from minimum to maximum, whose half size is the sum of the box's edges.
    OutOfCoreOctree(const std::string &folder, const Eigen::Vector3f &minimum, const Eigen::Vector3f &maximum,
                    std::int32_t maxPointsPerNode = 16777216, std::int32_t maxPointsInMemory = 50000000,
                    std::uint64_t maxLevel = 20);
    ~OutOfCoreOctree();
    OutOfCoreOctree(const OutOfCoreOctree &) = delete;
    OutOfCoreOctree &operator=(const OutOfCoreOctree &) = delete;

    // Puts every point into the leaf that contains it, running update before
    // the batch and every 100,000 points.
    void insert(const std::vector<CompressedPoint> &points);
    // Splits over-full nodes, then flushes the largest buffers while the
    // limits are exceeded (nurvo::IOError "Error flushing to file" when one
    // fails). Returns whether a node was split.
    bool update();
    std::uint64_t totalPoints() const;
    // Returns the level of a node id: 0 for the root; std::runtime_error
    // "invalid node id: <id>" for an id without whole levels.
    static std::uint64_t levelOf(std::uint64_t id);

    const std::int32_t maxPointsPerNode;
    const std::int32_t maxPointsInMemory;
    Node *root = nullptr;
    // Every node created, inner nodes included, by ascending id.
    std::map<std::uint64_t, std::unique_ptr<Node>> nodes;
    const std::string folder;
    const std::uint64_t maxLevel;

private:
    Node *leafOf(const CompressedPoint &point) const;
    void split(Node &node);
    // Moves every buffered point of node into its children.
    void distribute(Node &node);
};
