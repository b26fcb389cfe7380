#include "nurvo/fusion/CompletePrunedSubtree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;

MortonCode key(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level) {
  return MortonCode::fromCoordinates(x, y, z, level);
}

// Volume of the leaves in cells of `depth`, to compare with the root's.
std::uint64_t volume(const std::vector<Voxel>& out, int depth) {
  std::uint64_t v = 0;
  for (const Voxel& n : out) v += std::uint64_t(1) << (3 * (depth - n.key.level));
  return v;
}

}  // namespace

TEST(CompletePrunedSubtreeTest, Cases) {
  struct Case {
    const char* name;
    MortonCode root;
    std::uint8_t minLevel;
    std::vector<PrunedCell> input;
    std::size_t nodes;
    std::size_t consumed;
  };
  const MortonCode level2 = key(1, 2, 3, 2);
  const MortonCode level5 = key(1 * 8 + 5, 2 * 8 + 0, 3 * 8 + 7, 5);
  const std::vector<Case> cases = {
      {"empty, root at level 3, min 2", key(5, 1, 2, 3), 2, {}, 1, 0},
      {"empty, root at level 1, min 3", key(1, 0, 1, 1), 3, {}, 64, 0},
      {"the root itself", level2, 4, {{level2, 1.5f}}, 1, 1},
      {"level 5 under level 2", level2, 2, {{level5, 2.5f}}, 1 + 21, 1},
      {"level 1 under the root, min 4", MortonCode(), 4, {{key(1, 1, 0, 1), 3.5f}}, 1 + 7 * 512, 1},
      {"outside the root", level2, 3, {{key(0, 0, 0, 3), 4.5f}}, 8, 0},
      {"outside a root deeper than min", level2, 1, {{key(0, 0, 0, 3), 4.5f}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Voxel> out;
    const PrunedCell* first = c.input.data();
    const PrunedCell* end = completePrunedSubtree(first, first + c.input.size(), out, c.root, c.minLevel);
    EXPECT_EQ(static_cast<std::size_t>(end - first), c.consumed);
    ASSERT_EQ(out.size(), c.nodes);
    int depth = 0;
    for (const Voxel& n : out) depth = std::max<int>(depth, n.key.level);
    EXPECT_EQ(volume(out, depth), std::uint64_t(1) << (3 * (depth - c.root.level)));
    for (std::size_t i = 0; i < out.size(); ++i) {
      const Voxel& n = out[i];
      if (i > 0) {
        EXPECT_LT(out[i - 1].key, n.key);
      }
      EXPECT_TRUE(n.key == c.root || c.root.isAncestorOf(n.key));
      const bool stored = c.consumed == 1 && n.key == c.input[0].code;
      if (!stored) {
        EXPECT_GE(n.key.level, std::max(c.minLevel, c.root.level));
        std::uint32_t bits = 0;
        std::memcpy(&bits, &n.scale, sizeof bits);
        EXPECT_EQ(bits, 0u);
      } else {
        EXPECT_EQ(n.scale, c.input[0].scale);
      }
      EXPECT_EQ(n.value, 0.0f);
      for (std::uint8_t b : n.bins) EXPECT_EQ(b, 0);
      for (int k = 0; k < 6; ++k) EXPECT_EQ(float(n.q[k]), 0.0f);
      EXPECT_EQ(n.neighbors[3][2], VoxelCell::emptySlot);
    }
  }
}
