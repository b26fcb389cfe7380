#include "nurvo/OutOfCoreOctree.h"

#include "nurvo/IOError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kRecord = sizeof(CompressedPoint);
constexpr std::uint64_t kReadBackChunk = 1048576;
constexpr std::size_t kPointsBetweenUpdates = 100000;

int significantBits(std::uint64_t value)
{
    int bits = 0;
    for (; value; value >>= 1)
        ++bits;
    return bits;
}

// Removes a file left at path; the file system's error when it exists and stays.
void removeStale(const std::string &path)
{
    fs::remove(fs::path(path));
}

int childIndex(const Eigen::Vector3f &center, const CompressedPoint &p)
{
    return (p.x >= center.x() ? 4 : 0) + (p.y >= center.y() ? 2 : 0) + (p.z >= center.z() ? 1 : 0);
}

void writeCount(std::ostream &out, std::uint64_t count)
{
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((count >> (8 * i)) & 0xFFu);
    out.seekp(0);
    out.write(bytes, 8);
}

} // namespace

void OutOfCoreOctree::Node::createChildren()
{
    if (!isLeaf())
        return;
    const float h = halfSize * 0.5f;
    const fs::path own(path);
    const std::string parentFolder = own.parent_path().string();
    const std::string stem = own.stem().string();
    const std::string suffix = own.extension().string();
    for (int i = 0; i < 8; ++i) {
        auto child = std::make_unique<Node>();
        child->id = id * 8 + static_cast<std::uint64_t>(i);
        child->center = center + Eigen::Vector3f(i & 4 ? h : -h, i & 2 ? h : -h, i & 1 ? h : -h);
        child->halfSize = h;
        child->path = parentFolder + "/" + stem + std::to_string(i) + suffix;
        child->tree = tree;
        removeStale(child->path);
        children[i] = child.get();
        tree->nodes[child->id] = std::move(child);
    }
}

bool OutOfCoreOctree::Node::flush()
{
    if (points.empty())
        return true;
    const std::uint64_t old = pointsOnDisk;
    pointsOnDisk += points.size();
    std::fstream file;
    if (old > 0)
        file.open(path, std::ios::binary | std::ios::in | std::ios::out);
    else
        file.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return false;
    writeCount(file, pointsOnDisk);
    file.seekp(static_cast<std::streamoff>(8 + kRecord * old));
    file.write(reinterpret_cast<const char *>(points.data()), static_cast<std::streamsize>(kRecord * points.size()));
    std::vector<CompressedPoint>().swap(points);
    file.close();
    return !file.fail();
}

void OutOfCoreOctree::Node::readBack(std::uint64_t maxCount)
{
    const std::uint64_t n = std::min(maxCount, pointsOnDisk);
    const std::uint64_t remaining = pointsOnDisk - n;
    const std::size_t start = points.size();
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    bool ok = file.is_open();
    if (ok) {
        points.resize(start + n);
        file.seekg(static_cast<std::streamoff>(8 + kRecord * remaining));
        file.read(reinterpret_cast<char *>(points.data() + start), static_cast<std::streamsize>(kRecord * n));
        ok = !file.fail();
        if (ok) {
            writeCount(file, remaining);
            file.close();
            ok = !file.fail();
        }
    }
    if (!ok) {
        // No zero records pretend to be points: the node stays as it was.
        points.resize(start);
        throw nurvo::IOError("Failed reading file");
    }
    pointsOnDisk = remaining;
    std::error_code ignored;
    if (pointsOnDisk > 0)
        fs::resize_file(path, 8 + kRecord * pointsOnDisk, ignored);
    else
        fs::remove(path, ignored);
}

OutOfCoreOctree::OutOfCoreOctree(const std::string &folder, const Eigen::Vector3f &minimum,
                                 const Eigen::Vector3f &maximum, std::int32_t maxPointsPerNode,
                                 std::int32_t maxPointsInMemory, std::uint64_t maxLevel)
    : maxPointsPerNode(maxPointsPerNode), maxPointsInMemory(maxPointsInMemory), folder(folder), maxLevel(maxLevel)
{
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error || !fs::exists(status)) {
        std::error_code made;
        if (!fs::create_directory(folder, made) || made)
            throw nurvo::IOError("Could not create OutOfCoreOctree folder");
    }
    auto node = std::make_unique<Node>();
    node->id = 1;
    node->center = (minimum + maximum) / 2.f;
    node->halfSize = (maximum - minimum).cwiseAbs().sum();
    node->path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "1.bin";
    node->tree = this;
    removeStale(node->path);
    root = node.get();
    nodes[1] = std::move(node);
}

OutOfCoreOctree::~OutOfCoreOctree() = default;

std::uint64_t OutOfCoreOctree::levelOf(std::uint64_t id)
{
    const int bits = significantBits(id >> 1);
    if ((id >> 1) != 0 && bits % 3 != 0)
        throw std::runtime_error("invalid node id: " + std::to_string(id));
    return static_cast<std::uint64_t>(bits / 3);
}

OutOfCoreOctree::Node *OutOfCoreOctree::leafOf(const CompressedPoint &point) const
{
    Node *node = root;
    while (!node->isLeaf())
        node = node->children[childIndex(node->center, point)];
    return node;
}

void OutOfCoreOctree::insert(const std::vector<CompressedPoint> &batch)
{
    update();
    Node *last = nullptr;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const CompressedPoint &p = batch[i];
        bool descend = last == nullptr;
        if (i % kPointsBetweenUpdates == 0 && update())
            descend = true;
        if (!descend) {
            const Eigen::Vector3f d = (Eigen::Vector3f(p.x, p.y, p.z) - last->center).cwiseAbs();
            descend = !(d.x() < last->halfSize && d.y() < last->halfSize && d.z() < last->halfSize);
        }
        if (descend)
            last = leafOf(p);
        last->points.push_back(p);
    }
}

void OutOfCoreOctree::distribute(Node &node)
{
    for (const CompressedPoint &p : node.points)
        node.children[childIndex(node.center, p)]->points.push_back(p);
    node.points.clear();
}

void OutOfCoreOctree::split(Node &node)
{
    node.createChildren();
    distribute(node);
    while (node.pointsOnDisk != 0) {
        node.readBack(kReadBackChunk);
        distribute(node);
    }
    std::vector<CompressedPoint>().swap(node.points);
}

bool OutOfCoreOctree::update()
{
    bool splitAny = false;
    for (bool walking = true; walking;) {
        walking = false;
        for (auto &entry : nodes) {
            Node &node = *entry.second;
            if (node.total() <= static_cast<std::uint64_t>(maxPointsPerNode))
                continue;
            if (levelOf(node.id) < maxLevel) {
                split(node);
                splitAny = walking = true;
                break;
            }
            // Reported once per node: the node keeps growing and is flushed like any other.
            if (!node.reportedMaxLevel) {
                std::cout << "maximum octree level exceeded, unable to split node" << std::endl;
                node.reportedMaxLevel = true;
            }
        }
    }
    for (;;) {
        std::uint64_t buffered = 0;
        Node *largest = nullptr;
        for (auto &entry : nodes) {
            Node &node = *entry.second;
            buffered += node.points.size();
            if (!largest || node.points.size() > largest->points.size())
                largest = &node;
        }
        if (largest->points.empty() || (buffered < static_cast<std::uint64_t>(maxPointsInMemory) &&
                                        largest->points.size() < static_cast<std::size_t>(maxPointsPerNode)))
            return splitAny;
        if (!largest->flush())
            throw nurvo::IOError("Error flushing to file");
    }
}

std::uint64_t OutOfCoreOctree::totalPoints() const
{
    std::uint64_t total = 0;
    for (const auto &entry : nodes)
        total += entry.second->total();
    return total;
}
