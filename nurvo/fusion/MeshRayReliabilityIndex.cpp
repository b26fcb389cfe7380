#include "nurvo/fusion/MeshRayReliabilityIndex.h"

#include "nurvo/fusion/LinearOctree.h"
#include "nurvo/fusion/MeshIO.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using TriangleBox = std::array<float, 6>;  // min x, y, z, max x, y, z

struct SubdivisionLeaf {
  MortonCode code;
  std::vector<std::uint32_t> triangles;
};

// Levels of the subdivision whose children are split over the workers.
constexpr unsigned kParallelLevels = 3;

struct Subdivision {
  const std::vector<TriangleBox>& boxes;
  const MeshRayReliabilityIndex::Options& options;
  float cubeSize;
  Eigen::Vector3f origin;
  std::vector<SubdivisionLeaf> leaves;

  TriangleBox cellBox(const MortonCode& code) const {
    const auto c = code.coordinates();
    const float cells = static_cast<float>(std::uint64_t(1) << code.level);
    const float h = 0.5f / cells;
    TriangleBox box;
    for (int a = 0; a < 3; ++a) {
      const float centre = (static_cast<float>(c[a]) + 0.5f) / cells;
      box[a] = (centre - h) * cubeSize + origin[a];
      box[a + 3] = (centre + h) * cubeSize + origin[a];
    }
    return box;
  }

  // The triangles of `list` whose boxes meet the closed cell; NaN boxes never do.
  std::vector<std::uint32_t> overlapping(const MortonCode& code, const std::vector<std::uint32_t>& list) const {
    const TriangleBox cell = cellBox(code);
    std::vector<std::uint32_t> kept;
    for (std::uint32_t t : list) {
      const TriangleBox& b = boxes[t];
      if (cell[3] >= b[0] && cell[4] >= b[1] && cell[5] >= b[2] && b[3] >= cell[0] && b[4] >= cell[1] &&
          b[5] >= cell[2])
        kept.push_back(t);
    }
    return kept;
  }

  // Appends the leaves below code to out in key order. The first levels split their children
  // over the workers, each into a list of its own, joined in child order.
  void subdivide(const MortonCode& code, const std::vector<std::uint32_t>& parentList,
                 std::vector<SubdivisionLeaf>& out) const {
    std::vector<std::uint32_t> kept = overlapping(code, parentList);
    const bool leaf =
        std::int32_t(code.level) >= options.max_level ||
        (options.min_cell_size > 0.f &&
         cubeSize / static_cast<float>(std::uint64_t(1) << code.level) <= options.min_cell_size) ||
        kept.size() <= options.max_triangles_per_leaf;
    if (leaf) {
      out.push_back({code, std::move(kept)});
      return;
    }
    if (code.level < kParallelLevels) {
      std::array<std::vector<SubdivisionLeaf>, 8> parts;
      tbb::parallel_for(0, 8, [&](int c) { subdivide(code.child(std::uint8_t(c)), kept, parts[std::size_t(c)]); });
      for (std::vector<SubdivisionLeaf>& part : parts)
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
      return;
    }
    for (std::uint8_t c = 0; c < 8; ++c) subdivide(code.child(c), kept, out);
  }
};

}  // namespace

MeshRayReliabilityIndex::MeshRayReliabilityIndex(const MeshIO::Mesh& mesh, const Options& requested) {
  const auto& vertices = mesh.vertices;
  const auto& faces = mesh.faces;
  if (vertices.empty() || faces.empty()) return;
  for (std::size_t f = 0; f < faces.size(); ++f)
    for (std::int32_t v : faces[f])
      if (v < 0 || std::size_t(v) >= vertices.size())
        throw std::invalid_argument("MeshRayReliabilityIndex: face " + std::to_string(f) + " refers to vertex " +
                                    std::to_string(v) + " outside the mesh's " + std::to_string(vertices.size()) +
                                    " vertices");

  Eigen::Vector3f lo = Eigen::Vector3f::Constant(std::numeric_limits<float>::infinity());
  Eigen::Vector3f hi = -lo;
  for (const auto& v : vertices)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], v[a]);
      hi[a] = std::max(hi[a], v[a]);
    }
  const float margin = std::max(0.01f * (hi - lo).maxCoeff(), 0.001f);
  origin = lo - Eigen::Vector3f::Constant(margin);
  const float extent = ((hi + Eigen::Vector3f::Constant(margin)) - origin).maxCoeff();
  if (extent > 0.f) cube_size = std::exp2(std::ceil(std::log2(extent)));

  Options options = requested;
  std::vector<TriangleBox> boxes;
  boxes.reserve(faces.size());
  float shortestEdge = std::numeric_limits<float>::infinity();
  for (const auto& f : faces) {
    const Eigen::Vector3f p[3] = {Eigen::Vector3f(vertices[f[0]].data()), Eigen::Vector3f(vertices[f[1]].data()),
                                  Eigen::Vector3f(vertices[f[2]].data())};
    for (int e = 0; e < 3; ++e) shortestEdge = std::min(shortestEdge, (p[(e + 1) % 3] - p[e]).norm());
    TriangleBox box;
    for (int a = 0; a < 3; ++a) {
      box[a] = std::min({p[0][a], p[1][a], p[2][a]});
      box[a + 3] = std::max({p[0][a], p[1][a], p[2][a]});
    }
    boxes.push_back(box);
  }
  if (options.min_cell_size <= 0.f) options.min_cell_size = std::max(1e-4f, 0.5f * shortestEdge);

  std::vector<std::uint32_t> all(faces.size());
  for (std::size_t t = 0; t < all.size(); ++t) all[t] = std::uint32_t(t);
  Subdivision subdivision{boxes, options, cube_size, origin, {}};
  subdivision.subdivide(MortonCode{}, all, subdivision.leaves);
  all = {};

  LinearOctree<int, std::plus<int>> linear;
  linear.nodes.reserve(subdivision.leaves.size());
  for (const SubdivisionLeaf& leaf : subdivision.leaves) linear.nodes.emplace_back(leaf.code, 0);
  linear.sortParallel();
  linear.linearize();
  linear.balance(2, false, false);

  octree.setASize = linear.nodes.size();
  octree.voxels.resize(linear.nodes.size());
  cell_triangles.resize(linear.nodes.size());
  const std::vector<SubdivisionLeaf>& leaves = subdivision.leaves;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, linear.nodes.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t n = range.begin(); n != range.end(); ++n) {
      TriangleIndexNode& node = octree.voxels[n];
      node.key = linear.nodes[n].first;
      std::fill(&node.neighbors[0][0], &node.neighbors[0][0] + 24, VoxelCell::emptySlot);
      node.value = 0;
      // Balancing only refines, so each cell is a subdivision leaf or lies inside one: the last
      // leaf not after it in key order. A refined cell keeps the leaf's triangles that meet it.
      auto it = std::upper_bound(leaves.begin(), leaves.end(), node.key,
                                 [](const MortonCode& key, const SubdivisionLeaf& leaf) { return key < leaf.code; });
      if (it == leaves.begin()) continue;
      const SubdivisionLeaf& leaf = *(it - 1);
      if (leaf.code == node.key)
        cell_triangles[n] = leaf.triangles;
      else if (leaf.code.isAncestorOf(node.key))
        cell_triangles[n] = subdivision.overlapping(node.key, leaf.triangles);
    }
  });
}
