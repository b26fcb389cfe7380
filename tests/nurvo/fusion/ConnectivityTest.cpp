#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"

#include "nurvo/fusion/CompactFaceSlots.h"
#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/LinearOctree.h"
#include "nurvo/fusion/SetBCornersTouchingA.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"
#include "tests/nurvo/fusion/OctreeBruteForce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;
using Octree = ConnectivityEnhancedLinearOctree<Voxel>;
constexpr std::uint32_t E = VoxelCell::emptySlot;
using Slots = std::array<std::uint32_t, 4>;

MortonCode key(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level) {
  return MortonCode::fromCoordinates(x, y, z, level);
}

// Set A then set B, each sorted, with garbage in the slots that the connectivity must clear.
template <typename R = Voxel>
ConnectivityEnhancedLinearOctree<R> makeOctree(std::vector<MortonCode> a, std::vector<MortonCode> b = {}) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  ConnectivityEnhancedLinearOctree<R> o;
  o.setASize = a.size();
  for (const auto* set : {&a, &b})
    for (const MortonCode& k : *set) {
      R v{};
      v.key = k;
      std::memset(v.neighbors, 0x5A, sizeof(v.neighbors));
      o.voxels.push_back(v);
    }
  return o;
}

template <typename R>
std::size_t indexOf(const ConnectivityEnhancedLinearOctree<R>& o, const MortonCode& k) {
  for (std::size_t i = 0; i < o.voxels.size(); ++i)
    if (o.voxels[i].key == k) return i;
  ADD_FAILURE() << "no voxel " << k;
  return 0;
}

Slots slots(const Octree& o, const MortonCode& k, int face) {
  const auto& s = o.voxels[indexOf(o, k)].neighbors[face];
  return {s[0], s[1], s[2], s[3]};
}

}  // namespace

TEST(ConnectivityTest, SmallOctrees) {
  const Slots none{E, E, E, E};
  {
    SCOPED_TRACE("single voxel, root");
    for (const MortonCode& k : {key(0, 0, 0, 1), MortonCode()}) {
      Octree o = makeOctree({k});
      o.calculateConnectivityParallel();
      for (int f = 0; f < 6; ++f) EXPECT_EQ(slots(o, k, f), none);
    }
  }
  {
    SCOPED_TRACE("two same-level neighbours, one in set B");
    const MortonCode a = key(1, 2, 3, 3), b = key(2, 2, 3, 3);
    Octree o = makeOctree({a}, {b});
    o.calculateConnectivityParallel();
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(slots(o, a, f), (f == 5 ? Slots{1, E, E, E} : none)) << f;
      EXPECT_EQ(slots(o, b, f), (f == 4 ? Slots{0, E, E, E} : none)) << f;
    }
  }
  {
    SCOPED_TRACE("coarse and four fine; quadrants 1 and 3; level 1 with all siblings");
    const MortonCode coarse = key(0, 0, 0, 1);
    std::vector<MortonCode> fine;
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t z = 0; z < 2; ++z) fine.push_back(key(2, y, z, 2));
    std::vector<MortonCode> all = fine;
    all.push_back(coarse);
    Octree o = makeOctree(all);
    o.calculateConnectivityParallel();
    std::set<std::uint32_t> expected;
    for (const MortonCode& k : fine) {
      expected.insert(static_cast<std::uint32_t>(indexOf(o, k)));
      EXPECT_EQ(slots(o, k, 4), (Slots{static_cast<std::uint32_t>(indexOf(o, coarse)), E, E, E}));
    }
    const Slots s = slots(o, coarse, 5);
    EXPECT_EQ(std::set<std::uint32_t>(s.begin(), s.end()), expected);

    const MortonCode q1 = key(2, 0, 1, 2), q3 = key(2, 1, 1, 2);
    Octree two = makeOctree({coarse}, {q1, q3});
    two.calculateConnectivityParallel();
    EXPECT_EQ(slots(two, coarse, 5), (Slots{static_cast<std::uint32_t>(indexOf(two, q3)),
                                           static_cast<std::uint32_t>(indexOf(two, q1)), E, E}));

    std::vector<MortonCode> children;
    for (std::uint8_t c = 0; c < 8; ++c) children.push_back(MortonCode().child(c));
    Octree level1 = makeOctree(children);
    level1.calculateConnectivityParallel();
    for (const auto& v : level1.voxels) {
      int filled = 0;
      for (const auto& face : v.neighbors) filled += face[0] != E;
      EXPECT_EQ(filled, 3);
    }
  }
  {
    SCOPED_TRACE("unit-cube border");
    const MortonCode corner = key(3, 3, 3, 2), inner = key(2, 3, 3, 2);
    Octree o = makeOctree({corner, inner});
    o.calculateConnectivityParallel();
    for (int f = 0; f < 6; ++f)
      EXPECT_EQ(slots(o, corner, f), (f == 4 ? Slots{static_cast<std::uint32_t>(indexOf(o, inner)), E, E, E} : none));
  }
  {
    SCOPED_TRACE("a two-level jump");
    Octree o = makeOctree({key(0, 0, 0, 1), key(4, 0, 0, 3), key(4, 0, 2, 3)});
    try {
      o.calculateConnectivityParallel();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unable to add neighbor to voxel data!");
    }
  }
}

TEST(ConnectivityTest, BalancedRandomOctreesMatchBruteForceFaceNeighbours) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    LinearOctree<int, std::plus<int>> tree;
    for (int i = 0; i < 5; ++i) {
      std::uniform_int_distribution<std::uint32_t> c(0, 31);
      tree.nodes.push_back({key(c(rng), c(rng), c(rng), 5), 1});
    }
    tree.balance(2, true, true);
    std::vector<MortonCode> leaves;
    for (const auto& n : tree.nodes) leaves.push_back(n.first);
    // Set A: a run of leaves in the middle; set B: the others.
    const std::size_t from = leaves.size() / 3, to = 2 * leaves.size() / 3;
    std::vector<MortonCode> a(leaves.begin() + from, leaves.begin() + to), b(leaves.begin(), leaves.begin() + from);
    b.insert(b.end(), leaves.begin() + to, leaves.end());
    auto o = makeOctree<AdaptiveVoxelData<VoxelData>>(a, b);
    o.calculateConnectivityParallel();

    const int depth = 5;
    for (std::size_t i = 0; i < o.voxels.size(); ++i) {
      const auto bi = octreeBruteForce::boxOf(o.voxels[i].key, depth);
      for (int f = 0; f < 6; ++f) {
        const int axis = faceAxis[f];
        std::set<std::uint32_t> expected;
        bool coarser = false;
        for (std::size_t j = 0; j < o.voxels.size(); ++j) {
          const auto bj = octreeBruteForce::boxOf(o.voxels[j].key, depth);
          if (octreeBruteForce::touchingAxes(bi, bj) != 1) continue;
          if ((f & 1) ? bi.hi[axis] != bj.lo[axis] : bi.lo[axis] != bj.hi[axis]) continue;
          expected.insert(static_cast<std::uint32_t>(j));
          coarser |= o.voxels[j].key.level <= o.voxels[i].key.level;
        }
        const auto& s = o.voxels[i].neighbors[f];
        std::set<std::uint32_t> found;
        std::size_t filled = 0;
        for (int k = 0; k < 4; ++k)
          if (s[k] != E) {
            found.insert(s[k]);
            ASSERT_EQ(k, static_cast<int>(filled)) << "a gap before slot " << k;
            ++filled;
          }
        ASSERT_EQ(found, expected) << "voxel " << i << " face " << f;
        if (coarser) {
          ASSERT_EQ(filled, 1u);
        }
      }
    }
  }
}

TEST(ConnectivityTest, NodeDataSitsInTheSlotsAtBothAlignmentsAndIsOverwritten) {
  static_assert(sizeof(Voxel) % 8 == 4, "consecutive records alternate their 8-byte alignment");
  Octree o = makeOctree({key(0, 0, 0, 2), key(3, 3, 3, 2)});
  std::set<std::ptrdiff_t> offsets;
  for (Voxel& v : o.voxels) {
    NodeData& d = v.nodeData();
    const auto offset = reinterpret_cast<const char*>(&d) - reinterpret_cast<const char*>(v.neighbors);
    offsets.insert(offset);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&d) % 8, 0u);
    for (int k = 0; k < 11; ++k) d.values[k] = k + 0.5;
    EXPECT_EQ(v.nodeData().values[10], 10.5);
  }
  EXPECT_EQ(offsets, (std::set<std::ptrdiff_t>{0, 4}));
  o.calculateConnectivityParallel();
  for (const auto& v : o.voxels)
    for (const auto& face : v.neighbors) {
      for (std::uint32_t s : face) EXPECT_EQ(s, E);
    }
}

TEST(ConnectivityTest, LoopsVisitTheirSetsOnce) {
  Octree o = makeOctree({key(0, 0, 0, 2), key(1, 0, 0, 2), key(1, 1, 0, 2)}, {key(3, 0, 0, 2), key(0, 2, 0, 2)});
  std::vector<std::atomic<int>> a(o.voxels.size()), ab(o.voxels.size());
  o.ForEachVoxelDo([&](unsigned i) { ++a[i]; });
  o.ForEachABVoxelDo([&](unsigned i) { ++ab[i]; });
  for (std::size_t i = 0; i < o.voxels.size(); ++i) {
    EXPECT_EQ(a[i], i < 3 ? 1 : 0);
    EXPECT_EQ(ab[i], 1);
  }
  EXPECT_EQ(o.setAKey(), key(0, 0, 0, 1));
  Octree empty = makeOctree({}, {key(0, 0, 0, 1)});
  try {
    empty.setAKey();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot compute set A morton code: No nodes in set A!");
  }
}

TEST(ConnectivityTest, SetBCornersTouchingA) {
  const MortonCode a = key(1, 1, 1, 2);
  struct Case {
    const char* name;
    MortonCode b;
    std::vector<unsigned char> corners;
  };
  for (const Case& c : {Case{"face", key(2, 1, 1, 2), {0, 4, 7, 3}}, Case{"coarser across a face", key(1, 0, 0, 1), {7}},
                        Case{"edge", key(2, 2, 1, 2), {0, 4}}, Case{"corner", key(2, 2, 2, 2), {0}}}) {
    SCOPED_TRACE(c.name);
    Octree o = makeOctree({a}, {c.b});
    o.calculateConnectivityParallel();
    const auto corners = setBCornersTouchingA(o, 1, o.setAKey());
    EXPECT_EQ(std::vector<unsigned char>(corners.begin(), corners.end()), c.corners);
  }
  Octree apart = makeOctree({a}, {key(3, 3, 3, 2)});
  apart.calculateConnectivityParallel();
  EXPECT_THROW(setBCornersTouchingA(apart, 1, a), std::runtime_error);
}

TEST(ConnectivityTest, CompactionTableAndIdempotence) {
  const std::uint32_t a = 7, b = 9, c = 11, d = 13;
  struct Case {
    Slots in, out;
  };
  for (const Case& t : {Case{{E, E, E, E}, {E, E, E, E}}, Case{{a, b, c, d}, {a, b, c, d}}, Case{{E, E, E, d}, {d, E, E, E}},
                        Case{{a, E, b, c}, {a, c, b, E}}, Case{{E, b, E, d}, {d, b, E, E}}, Case{{E, a, b, E}, {b, a, E, E}}}) {
    std::uint32_t s[4] = {t.in[0], t.in[1], t.in[2], t.in[3]};
    compactFaceSlots(s);
    EXPECT_EQ((Slots{s[0], s[1], s[2], s[3]}), t.out);
    compactFaceSlots(s);
    EXPECT_EQ((Slots{s[0], s[1], s[2], s[3]}), t.out);
  }
}
