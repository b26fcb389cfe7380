#pragma once

#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/PositionHash.h"

#include <Eigen/Core>
#include <tbb/concurrent_hash_map.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <typename Point>
class ConcurrentTriangleAdder;

// Collects triangles given by corner positions from many threads and welds corners at exactly
// the same position into one vertex (no tolerance; +0 and -0 weld, NaN never matches).
template <>
class ConcurrentTriangleAdder<Eigen::Vector3f> {
 public:
  using IndexTriangle = std::array<unsigned, 3>;
  using Popped = std::pair<std::vector<std::array<std::int32_t, 3>>, std::vector<Eigen::Vector3f>>;

  // Maps every welded position when the mesh is popped.
  class PointTransformer {
   public:
    virtual ~PointTransformer() = default;
    virtual Eigen::Vector3f transform(const Eigen::Vector3f& p) const = 0;
  };

  // One worker's access: its own triangle list inside the adder. Not shared between threads.
  class ThreadHandle {
   public:
    explicit ThreadHandle(ConcurrentTriangleAdder& adder);
    ~ThreadHandle();
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;

    void addTriangle(const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c);

   private:
    ConcurrentTriangleAdder& mAdder;
    std::vector<IndexTriangle>* mList;
  };

  // The triangles of every handle in creation order and the vertices by index, each mapped by
  // the transformer when given. std::runtime_error while a handle is alive or beyond int indices.
  Popped pop(const PointTransformer* transformer = nullptr) const;

 private:
  struct HashCompare {
    static std::size_t hash(const Eigen::Vector3f& p) { return static_cast<std::size_t>(PositionHash::hash(p)); }
    static bool equal(const Eigen::Vector3f& a, const Eigen::Vector3f& b) { return PositionHash::equal(a, b); }
  };
  using VertexMap = tbb::concurrent_hash_map<Eigen::Vector3f, std::uint64_t, HashCompare>;

  unsigned indexOf(const Eigen::Vector3f& p);

  std::mutex mListMutex;
  std::atomic<std::int64_t> mActiveHandles{0};
  std::atomic<std::uint64_t> mNextVertex{0};
  std::vector<std::unique_ptr<std::vector<IndexTriangle>>> mLists;
  VertexMap mVertices;
};

// p * scale + translation: from the octree's unit cube to world coordinates.
class TranslateScalePointTransformer : public ConcurrentTriangleAdder<Eigen::Vector3f>::PointTransformer {
 public:
  TranslateScalePointTransformer(float scale, const Eigen::Vector3f& translation)
      : scale(scale), translation(translation) {}
  Eigen::Vector3f transform(const Eigen::Vector3f& p) const override { return p * scale + translation; }

  float scale;
  Eigen::Vector3f translation;
};

// The popped pair as a mesh without reliability.
MeshIO::Mesh toMesh(ConcurrentTriangleAdder<Eigen::Vector3f>::Popped popped);
