#pragma once

#include "nurvo/fusion/AdaptiveVoxelData.h"

#include <Eigen/Core>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// Finite differences on the adaptive octree, in units of the edge of the voxel whose difference
// is taken. Faces: 0 -z, 1 +z, 2 -y, 3 +y, 4 -x, 5 +x. Across a face the neighbour value is the
// mean of four finer voxels (distance sqrt(0.6875)), one voxel of the same level (1), one coarser
// voxel (sqrt(2.75)), or, without a neighbour, the voxel's own value (1): no contribution.
// Accessors map (voxel index, axis) to the value differenced along that axis.
namespace finite_differences {

enum class Kind { Forward, Backward, Central };

constexpr int forwardFaces[3] = {5, 3, 1};
constexpr int backwardFaces[3] = {4, 2, 0};

// The gradient's kind for gradient_direction 0, 1, 2; the divergence takes the adjoint kind.
// Other values throw std::runtime_error.
inline Kind gradientKind(int direction) {
  if (direction < 0 || direction > 2) throw std::runtime_error("Bad gradient direction int provided!");
  return direction == 0 ? Kind::Forward : direction == 1 ? Kind::Backward : Kind::Central;
}
inline Kind divergenceKind(int direction) {
  const Kind k = gradientKind(direction);
  return k == Kind::Forward ? Kind::Backward : k == Kind::Backward ? Kind::Forward : Kind::Central;
}

template <typename V>
struct FaceValue {
  V value;
  float distance;
};

// What lies across a face: four finer voxels, none (the voxel's own value), one voxel of the
// same level, or one coarser voxel.
enum class FaceKind : std::uint8_t { Finer, Own, Same, Coarser };

struct FaceSlots {
  const std::uint32_t* slots;
  FaceKind kind;
};

// The face of voxel i in a voxel container, classified from its slots and the levels.
template <typename R>
FaceSlots faceOf(const std::vector<R>& voxels, std::uint32_t i, int face) {
  const std::uint32_t* s = voxels[i].neighbors[face];
  if (s[3] != VoxelCell::emptySlot) return {s, FaceKind::Finer};
  if (s[0] == VoxelCell::emptySlot) return {s, FaceKind::Own};
  if (voxels[s[0]].key.level == voxels[i].key.level) return {s, FaceKind::Same};
  return {s, FaceKind::Coarser};
}

// The faces of the first `count` voxels of a container, classified once, so that the differences
// of an iterative solver no longer read the neighbours' levels. The container must outlive the
// table and keep its slots; differences through the table are those through the container.
template <typename R>
class FaceTable {
 public:
  FaceTable(const std::vector<R>& voxels, std::size_t count) : voxels(voxels), kinds(count * 6) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        for (int face = 0; face < 6; ++face)
          kinds[i * 6 + std::size_t(face)] = faceOf(voxels, std::uint32_t(i), face).kind;
    });
  }
  FaceSlots face(std::uint32_t i, int face) const {
    return {voxels[i].neighbors[face], kinds[std::size_t(i) * 6 + std::size_t(face)]};
  }

 private:
  const std::vector<R>& voxels;
  std::vector<FaceKind> kinds;
};

template <typename R>
FaceSlots faceOf(const FaceTable<R>& table, std::uint32_t i, int face) {
  return table.face(i, face);
}

// The neighbour value of f (a float or a small vector) across one face of voxel i; the grid is
// a voxel container or its FaceTable.
template <typename G, typename F>
[[gnu::always_inline]] inline auto across(const G& grid, std::uint32_t i, int face, int axis, const F& f)
    -> FaceValue<decltype(f(i, axis))> {
  const FaceSlots n = faceOf(grid, i, face);
  const std::uint32_t* s = n.slots;
  switch (n.kind) {
    case FaceKind::Finer:
      return {0.25f * (((f(s[0], axis) + f(s[1], axis)) + f(s[2], axis)) + f(s[3], axis)), 0.8291562f};
    case FaceKind::Own:
      return {f(i, axis), 1.f};
    case FaceKind::Same:
      return {f(s[0], axis), 1.f};
    case FaceKind::Coarser:
    default:
      return {f(s[0], axis), 1.6583124f};
  }
}

// The difference of f along axis at voxel i.
template <typename G, typename F>
[[gnu::always_inline]] inline auto difference(const G& voxels, std::uint32_t i, int axis, Kind kind, const F& f)
    -> decltype(f(i, axis)) {
  const auto own = f(i, axis);
  switch (kind) {
    case Kind::Forward: {
      const auto F_ = across(voxels, i, forwardFaces[axis], axis, f);
      return (F_.value - own) / F_.distance;
    }
    case Kind::Backward: {
      const auto B = across(voxels, i, backwardFaces[axis], axis, f);
      return (own - B.value) / B.distance;
    }
    case Kind::Central:
    default: {
      const auto F_ = across(voxels, i, forwardFaces[axis], axis, f);
      const auto B = across(voxels, i, backwardFaces[axis], axis, f);
      return (F_.value - B.value) / (F_.distance + B.distance);
    }
  }
}

// (d/dx, d/dy, d/dz) of a scalar accessor.
template <typename G, typename F>
Eigen::Vector3f gradient(const G& voxels, std::uint32_t i, Kind kind, const F& f) {
  return Eigen::Vector3f(difference(voxels, i, 0, kind, f), difference(voxels, i, 1, kind, f),
                         difference(voxels, i, 2, kind, f));
}

// Sum over the axes of the difference of component `axis` along that axis.
template <typename G, typename F>
float divergence(const G& voxels, std::uint32_t i, Kind kind, const F& f) {
  return difference(voxels, i, 0, kind, f) + difference(voxels, i, 1, kind, f) + difference(voxels, i, 2, kind, f);
}

// The forward symmetric gradient (xx, yy, zz, xy, xz, yz) of a vector field per voxel.
template <typename G>
std::array<float, 6> symmetricGradient(const G& voxels, std::uint32_t i,
                                       const std::vector<Eigen::Vector3f>& field) {
  const auto vector = [&](std::uint32_t j, int) -> Eigen::Vector3f { return field[j]; };
  Eigen::Vector3f J[3];  // J[k][c]: difference of component c along axis k
  for (int k = 0; k < 3; ++k) J[k] = difference(voxels, i, k, Kind::Forward, vector);
  return {J[0][0], J[1][1], J[2][2], (J[0][1] + J[1][0]) / 2, (J[0][2] + J[2][0]) / 2, (J[1][2] + J[2][1]) / 2};
}

// The backward divergence of a symmetric tensor given by an accessor (voxel, entry 0..5):
// component c sums the differences of M(c, k) along axis k, M = [[0, 3, 4], [3, 1, 5], [4, 5, 2]].
template <typename G, typename F>
Eigen::Vector3f tensorDivergence(const G& voxels, std::uint32_t i, const F& entry) {
  static constexpr int M[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  // Column k of M at a voxel, differenced along axis k.
  const auto column = [&](std::uint32_t j, int k) -> Eigen::Vector3f {
    return Eigen::Vector3f(entry(j, M[0][k]), entry(j, M[1][k]), entry(j, M[2][k]));
  };
  Eigen::Vector3f out = Eigen::Vector3f::Zero();
  for (int k = 0; k < 3; ++k) out += difference(voxels, i, k, Kind::Backward, column);
  return out;
}

}  // namespace finite_differences
