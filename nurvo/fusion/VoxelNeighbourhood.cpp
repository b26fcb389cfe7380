#include "nurvo/fusion/VoxelNeighbourhood.h"

#include "nurvo/fusion/CompactFaceSlots.h"
#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/ExtractionTables.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

using extractionTables::cornerFaces;
using extractionTables::edgeFaces;

namespace {

constexpr std::uint32_t none = VoxelCell::emptySlot;

Eigen::Vector3f toVector(const Position3f& p) { return Eigen::Vector3f(p[0], p[1], p[2]); }

}  // namespace

template <typename R>
unsigned VoxelNeighbourhood<R>::closestToCoordinate(const Octree& octree, const Slots& slots, const Eigen::Vector3f& p) {
  if (slots[0] == none) throw std::runtime_error("mesh extraction closestToCoordinate logic error.");
  unsigned best = slots[0];
  if (slots[1] == none) return best;
  float d = (p - octree.voxels[best].key.cellCenter()).norm();
  for (int k = 1; k < 4; ++k) {
    if (slots[k] == none) continue;
    const float dk = (p - octree.voxels[slots[k]].key.cellCenter()).norm();
    if (d > dk) {
      best = slots[k];
      d = dk;
    }
  }
  return best;
}

template <typename R>
std::pair<unsigned, unsigned> VoxelNeighbourhood<R>::twoClosestToCoordinate(const Octree& octree, const Slots& slots,
                                                                            const Eigen::Vector3f& p) {
  const unsigned first = closestToCoordinate(octree, slots, p);
  std::uint32_t rest[4];
  for (int k = 0; k < 4; ++k) rest[k] = slots[k] == first ? none : slots[k];
  compactFaceSlots(rest);
  return {first, closestToCoordinate(octree, rest, p)};
}

template <typename R>
bool VoxelNeighbourhood<R>::liesOnFace(const Octree& octree, unsigned v, unsigned w, unsigned face) {
  for (std::uint32_t s : octree.voxels[w].neighbors[face]) {
    if (s == none) return false;
    if (s == v) return true;
  }
  return false;
}

template <typename R>
bool VoxelNeighbourhood<R>::touches(const Octree& octree, unsigned v, unsigned w) {
  for (unsigned f = 0; f < 6; ++f)
    if (liesOnFace(octree, v, w, f)) return true;
  return false;
}

template <typename R>
int VoxelNeighbourhood<R>::firstSetAFace(const Octree& octree, unsigned i) {
  for (int f = 0; f < 6; ++f)
    for (std::uint32_t s : octree.voxels[i].neighbors[f])
      if (s != none && s < octree.setASize) return f;
  return -1;
}

template <typename R>
Eigen::Vector3f VoxelNeighbourhood<R>::cornerPosition(const Octree& octree, unsigned i, unsigned corner) {
  return octree.voxels[i].key.pointInCell(toVector(cornerPositions[corner]));
}

template <typename R>
StaticVector<unsigned, 4> VoxelNeighbourhood<R>::cellsAroundEdge(const Octree& octree, unsigned i, unsigned edge) {
  const R& v = octree.voxels[i];
  const unsigned fA = edgeFaces[edge][0], fB = edgeFaces[edge][1];
  const std::uint32_t nA = v.neighbors[fA][0], nB = v.neighbors[fB][0];
  StaticVector<unsigned, 4> out;
  auto finer = [&](std::uint32_t n) { return octree.voxels[n].key.level > v.key.level; };
  if ((nA != none && finer(nA)) || (nB != none && finer(nB))) return out;
  auto withoutEmpty = [&](std::uint32_t diag) {
    for (std::uint32_t n : {std::uint32_t(i), nA, nB, diag})
      if (n != none) out.push_back(n);
    return out;
  };
  if (nA != none && nB != none && touches(octree, nA, nB)) return withoutEmpty(none);
  const Slots* group = nullptr;
  if (nA != none && octree.voxels[nA].neighbors[fB][0] != none)
    group = &octree.voxels[nA].neighbors[fB];
  else if (nB != none && octree.voxels[nB].neighbors[fA][0] != none)
    group = &octree.voxels[nB].neighbors[fA];
  if (!group) return withoutEmpty(none);
  if (finer((*group)[0])) return out;
  return withoutEmpty(closestToCoordinate(octree, *group, v.key.cellCenter()));
}

template <typename R>
StaticVector<unsigned, 8> VoxelNeighbourhood<R>::cellsAroundCorner(const Octree& octree, unsigned i, unsigned corner) {
  return cellsAroundCornerAt(octree, i, corner, cornerPosition(octree, i, corner));
}

template <typename R>
StaticVector<unsigned, 8> VoxelNeighbourhood<R>::cellsAroundCornerAt(const Octree& octree, unsigned i, unsigned corner,
                                                                     const Eigen::Vector3f& p) {
  const R& v = octree.voxels[i];
  const auto& F = cornerFaces[corner];
  std::uint32_t s[8];
  std::fill(s, s + 8, none);
  s[7] = i;
  int m = 0;
  for (int k = 0; k < 3; ++k)
    if (v.neighbors[F[k]][0] != none) {
      s[k] = closestToCoordinate(octree, v.neighbors[F[k]], p);
      ++m;
    }
  if (m == 3) {
    handleVolumetricCornerAt(octree, i, corner, p, s);
  } else if (m == 2) {
    const int h = s[0] != none ? 0 : 1;
    const int g = s[2] != none ? 2 : 1;
    const auto& groupT = octree.voxels[s[h]].neighbors[F[g]];
    const auto& groupU = octree.voxels[s[g]].neighbors[F[h]];
    if (groupT[0] != none && groupU[0] != none) {
      const unsigned t = closestToCoordinate(octree, groupT, p);
      const unsigned u = closestToCoordinate(octree, groupU, p);
      if (t == u) s[3] = t;
    }
  }
  StaticVector<unsigned, 8> out;
  for (std::uint32_t n : s)
    if (n != none) out.push_back(n);
  return out;
}

template <typename R>
void VoxelNeighbourhood<R>::handleVolumetricCorner(const Octree& octree, unsigned i, unsigned corner,
                                                   std::uint32_t (&slots)[8]) {
  handleVolumetricCornerAt(octree, i, corner, cornerPosition(octree, i, corner), slots);
}

template <typename R>
void VoxelNeighbourhood<R>::handleVolumetricCornerAt(const Octree& octree, unsigned i, unsigned corner,
                                                     const Eigen::Vector3f& p, std::uint32_t (&s)[8]) {
  const auto& F = cornerFaces[corner];
  const std::uint8_t R1[3] = {F[1], F[2], F[0]};
  const std::uint8_t level = octree.voxels[i].key.level;
  auto nb = [&](std::uint32_t n, unsigned f) -> const Slots& { return octree.voxels[n].neighbors[f]; };
  auto closest = [&](std::uint32_t n, unsigned f) { return closestToCoordinate(octree, nb(n, f), p); };

  StaticVector<int, 3> coarser, others;
  for (int k = 0; k < 3; ++k) (octree.voxels[s[k]].key.level < level ? coarser : others).push_back(k);

  auto general = [&] {
    s[3] = closest(s[0], F[1]);
    s[4] = closest(s[1], F[2]);
    s[5] = closest(s[2], F[0]);
    if (liesOnFace(octree, s[4], s[3], F[2]) || liesOnFace(octree, s[5], s[4], F[0]) ||
        liesOnFace(octree, s[3], s[5], F[1]))
      return;
    s[6] = closest(s[5], F[1]);
  };

  switch (coarser.size()) {
    case 0:
    case 3:
      general();
      return;
    case 1: {
      const int kc = coarser[0];
      const std::uint32_t c = s[kc], m0 = s[others[0]], m1 = s[others[1]];
      const bool touches0 = touches(octree, c, m0), touches1 = touches(octree, c, m1);
      if (touches0 && touches1) {
        for (std::uint32_t slot : nb(c, oppositeFace[F[kc]]))
          if (slot != i && slot != m0 && slot != m1) s[4] = slot;
      } else if (touches0 || touches1) {
        int na = -1, nn = -1;
        for (int k : others) (touches(octree, s[k], c) ? na : nn) = k;
        if (na < 0 || nn < 0) return;  // the slots disagree on who touches whom: nothing to add
        const unsigned fnn = F[nn];
        s[4] = closest(s[na], fnn);
        const std::uint32_t t = nb(c, fnn)[0];
        // An empty group on the coarser neighbour's face records nothing.
        if (t == none) return;
        if (octree.voxels[t].key.level >= level)
          std::tie(s[5], s[6]) = twoClosestToCoordinate(octree, nb(c, fnn), p);
        else
          s[5] = t;
      } else {
        general();
      }
      return;
    }
    case 2: {
      const int k = others[0];
      const unsigned fn = F[k];
      if (!touches(octree, s[k], s[coarser[0]])) {
        general();
        return;
      }
      const int j = R1[coarser[0]] != fn ? coarser[0] : coarser[1];
      const std::uint32_t t = nb(s[j], R1[j])[0];
      if (t == none) return;  // as above: nothing to record
      if (octree.voxels[t].key.level == level)
        std::tie(s[4], s[5]) = twoClosestToCoordinate(octree, nb(s[j], R1[j]), p);
      else
        s[4] = t;
      return;
    }
    default:
      throw std::runtime_error("handle volumteric corner");
  }
}

namespace {

// Inverse-distance mean of the values of the voxels around P; centre(n) gives voxel n's centre.
template <typename R, typename Centre>
float inverseDistanceMean(const ConnectivityEnhancedLinearOctree<R>& octree, const StaticVector<unsigned, 8>& around,
                          const Eigen::Vector3f& p, Centre&& centre) {
  if (around.empty()) return std::numeric_limits<float>::quiet_NaN();
  long double weighted = 0, weights = 0;
  for (unsigned n : around) {
    const float d = (p - centre(n)).norm();
    if (d == 0.0f) return std::numeric_limits<float>::quiet_NaN();
    const long double w = 1.0L / d;
    weighted += w * octree.voxels[n].value;
    weights += w;
  }
  return static_cast<float>(weighted / weights);
}

}  // namespace

template <typename R>
float VoxelNeighbourhood<R>::cornerValue(const Octree& octree, unsigned i, unsigned corner) {
  const Eigen::Vector3f p = cornerPosition(octree, i, corner);
  return inverseDistanceMean(octree, cellsAroundCornerAt(octree, i, corner, p), p,
                             [&](unsigned n) { return octree.voxels[n].key.cellCenter(); });
}

template <typename R>
std::array<float, 8> VoxelNeighbourhood<R>::cornerValues(const Octree& octree, unsigned i) {
  // The corners share most of their voxels: each centre is decoded once.
  StaticVector<std::pair<unsigned, Eigen::Vector3f>, 32> decoded;
  auto centre = [&](unsigned n) {
    for (const auto& [m, c] : decoded)
      if (m == n) return c;
    const Eigen::Vector3f c = octree.voxels[n].key.cellCenter();
    if (decoded.size() < decoded.capacity()) decoded.push_back({n, c});
    return c;
  };
  std::array<float, 8> values;
  for (unsigned k = 0; k < 8; ++k) {
    const Eigen::Vector3f p = cornerPosition(octree, i, k);
    values[k] = inverseDistanceMean(octree, cellsAroundCornerAt(octree, i, k, p), p, centre);
  }
  return values;
}

template struct VoxelNeighbourhood<AdaptiveVoxelData<VoxelData>>;
template struct VoxelNeighbourhood<AdaptiveVoxelData<VoxelDataTGV>>;
