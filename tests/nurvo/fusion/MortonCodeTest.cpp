#include "nurvo/fusion/MortonCode.h"

#include "nurvo/fusion/EdgeCrossing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// Reference interleave, bit by bit: bit k of the left-aligned X goes to bit 3k+2 of the
// 96-bit number, Y to 3k+1, Z to 3k.
MortonCode slowEncode(std::uint32_t x, std::uint32_t y, std::uint32_t z, int level) {
  MortonCode code;
  code.level = static_cast<std::uint8_t>(level);
  if (level == 0) return code;
  const std::uint64_t mask = level == 32 ? 0xFFFFFFFFull : (std::uint64_t(1) << level) - 1;
  const std::uint32_t X = static_cast<std::uint32_t>((x & mask) << (32 - level));
  const std::uint32_t Y = static_cast<std::uint32_t>((y & mask) << (32 - level));
  const std::uint32_t Z = static_cast<std::uint32_t>((z & mask) << (32 - level));
  auto set = [&](int pos) { code.bits[2 - pos / 32] |= 1u << (pos % 32); };
  for (int k = 0; k < 32; ++k) {
    if (X >> k & 1u) set(3 * k + 2);
    if (Y >> k & 1u) set(3 * k + 1);
    if (Z >> k & 1u) set(3 * k);
  }
  return code;
}

std::string printed(const MortonCode& code) {
  std::ostringstream out;
  out << code;
  return out.str();
}

}  // namespace

TEST(MortonCodeTest, EveryLevelRoundTripsRandomCoordinatesAndMatchesTheBitLayout) {
  std::mt19937 rng(66);
  for (int level = 0; level <= 32; ++level) {
    const std::uint64_t cells = std::uint64_t(1) << level;
    std::uniform_int_distribution<std::uint64_t> pick(0, cells - 1);
    for (int i = 0; i < 200; ++i) {
      const auto x = static_cast<std::uint32_t>(i == 0 ? cells - 1 : pick(rng));
      const auto y = static_cast<std::uint32_t>(pick(rng)), z = static_cast<std::uint32_t>(pick(rng));
      const MortonCode code = MortonCode::fromCoordinates(x, y, z, static_cast<std::uint8_t>(level));
      const MortonCode expected = slowEncode(x, y, z, level);
      ASSERT_EQ(code, expected) << "level " << level;
      const auto c = code.coordinates();
      ASSERT_EQ(c[0], level == 0 ? 0u : x) << "level " << level;
      ASSERT_EQ(c[1], level == 0 ? 0u : y);
      ASSERT_EQ(c[2], level == 0 ? 0u : z);
      if (level > 0) {
        // The parent is the cell at half the coordinates; the deepest digit is the child index.
        ASSERT_EQ(code.parent(), MortonCode::fromCoordinates(x >> 1, y >> 1, z >> 1, static_cast<std::uint8_t>(level - 1)));
        ASSERT_EQ(code.childIndex(), (x & 1u) << 2 | (y & 1u) << 1 | (z & 1u));
        ASSERT_EQ(code.parent().child(code.childIndex()), code);
        ASSERT_TRUE(code.parent().isAncestorOf(code));
        ASSERT_TRUE(MortonCode().isAncestorOf(code));
      }
    }
  }
  // Level 32 uses every bit of the three words, unshifted.
  const MortonCode full = MortonCode::fromCoordinates(~0u, ~0u, ~0u, 32);
  EXPECT_EQ(full.bits[0], ~0u);
  EXPECT_EQ(full.bits[1], ~0u);
  EXPECT_EQ(full.bits[2], ~0u);
}

TEST(MortonCodeTest, AncestorsAcrossTheStraddlingDigits) {
  const MortonCode deep = MortonCode::fromCoordinates(0x9ABCDEF1u, 0x12345678u, 0xFEDCBA98u, 32);
  for (int l = 0; l < 32; ++l) {
    const MortonCode a = deep.ancestor(static_cast<std::uint8_t>(l));
    const int s = 32 - l;
    EXPECT_EQ(a, slowEncode(0x9ABCDEF1u >> s, 0x12345678u >> s, 0xFEDCBA98u >> s, l)) << l;
    EXPECT_TRUE(a.isAncestorOf(deep)) << l;
    EXPECT_FALSE(deep.isAncestorOf(a));
  }
  for (int l : {11, 22}) {
    const MortonCode code = deep.ancestor(static_cast<std::uint8_t>(l));
    const auto c = code.coordinates();
    EXPECT_EQ(code.digit(static_cast<std::uint8_t>(l)), (c[0] & 1u) << 2 | (c[1] & 1u) << 1 | (c[2] & 1u));
    EXPECT_EQ(code.parent(), deep.ancestor(static_cast<std::uint8_t>(l - 1)));
  }
  EXPECT_FALSE(deep.isAncestorOf(deep));
  EXPECT_FALSE(MortonCode().isAncestorOf(MortonCode()));
  EXPECT_EQ(MortonCode::commonAncestor(deep, deep), deep);
  const MortonCode a = MortonCode::fromCoordinates(5, 1, 2, 3), b = MortonCode::fromCoordinates(4, 0, 3, 3);
  EXPECT_EQ(MortonCode::commonAncestor(a, b), MortonCode::fromCoordinates(2, 0, 1, 2));
  EXPECT_EQ(MortonCode::commonAncestor(a, a.parent().parent().child(0)), a.parent().parent());
  EXPECT_EQ(MortonCode::commonAncestor(MortonCode::fromCoordinates(0, 0, 0, 1), MortonCode::fromCoordinates(1, 0, 0, 1)),
            MortonCode());
}

TEST(MortonCodeTest, OrderIsDepthFirstPreOrder) {
  const MortonCode parent = MortonCode::fromCoordinates(3, 2, 1, 2);
  std::vector<MortonCode> keys{parent};
  for (std::uint8_t c = 0; c < 8; ++c) keys.push_back(parent.child(c));
  const MortonCode grandchild = parent.child(5).child(2);
  keys.push_back(grandchild);
  std::vector<MortonCode> shuffled = keys;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  std::sort(shuffled.begin(), shuffled.end());
  std::vector<MortonCode> expected{parent};
  for (std::uint8_t c = 0; c < 8; ++c) {
    expected.push_back(parent.child(c));
    if (c == 5) expected.push_back(grandchild);
  }
  EXPECT_EQ(shuffled, expected);
  // Equal words, different levels: the coarser key first.
  EXPECT_LT(parent, parent.child(0));
}

TEST(MortonCodeTest, PrintsRootAndDigits) {
  EXPECT_EQ(printed(MortonCode()), "MortonCode {lvl=0 root x=0 y=0 z=0 from [0; 1)}");
  const MortonCode code = MortonCode().child(5).child(3);
  EXPECT_EQ(printed(code), "MortonCode {lvl=2 x=2 y=1 z=3 from [0; 4)\txyz=101.011}");
  const std::string deep = printed(MortonCode::fromCoordinates(~0u, 0, 1, 32));
  EXPECT_NE(deep.find("x=4294967295 y=0 z=1 from [0; 4294967296)\txyz=100."), std::string::npos) << deep;
  EXPECT_EQ(deep.substr(deep.size() - 5), ".101}");
}

TEST(MortonCodeTest, NeighboursAndOutsideFlags) {
  bool outside = true;
  EXPECT_EQ(MortonCode().neighbour(1, 1, 1, outside), MortonCode());
  EXPECT_FALSE(outside);
  EXPECT_EQ(MortonCode().neighbour(2, 1, 1, outside), MortonCode());
  EXPECT_TRUE(outside);
  const MortonCode edge = MortonCode::fromCoordinates(7, 3, 0, 3);
  EXPECT_EQ(edge.neighbour(2, 1, 1, outside), edge);
  EXPECT_TRUE(outside);
  EXPECT_EQ(edge.neighbour(1, 1, 0, outside), edge);
  EXPECT_TRUE(outside);
  EXPECT_EQ(edge.neighbour(0, 2, 2, outside), MortonCode::fromCoordinates(6, 4, 1, 3));
  EXPECT_FALSE(outside);
  // (6, 4, 1) at level 3 moved by face 4 (-x) lands in (5, 4, 1), inside the level-2 cell (2, 2, 0).
  const MortonCode coarse = MortonCode::fromCoordinates(2, 2, 0, 2);
  EXPECT_TRUE(coarse.containsNeighbour(2, 4, MortonCode::fromCoordinates(6, 4, 1, 3)));
  EXPECT_FALSE(coarse.containsNeighbour(2, 5, MortonCode::fromCoordinates(6, 4, 1, 3)));
  EXPECT_FALSE(edge.containsNeighbour(2, 5, edge));
}

TEST(MortonCodeTest, FailuresThrow) {
  EXPECT_THROW(
      {
        try {
          MortonCode().parent();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Root node at zero level has no parent!");
          throw;
        }
      },
      std::runtime_error);
  const MortonCode code = MortonCode::fromCoordinates(1, 2, 3, 4);
  EXPECT_THROW(
      {
        try {
          code.ancestor(4);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Ancestor level should be smaller!");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_THROW(code.ancestor(9), std::runtime_error);
  EXPECT_THROW(
      {
        try {
          MortonCode::fromCoordinates(0, 0, 0, 33);
        } catch (const std::out_of_range& e) {
          EXPECT_NE(std::string(e.what()).find("33"), std::string::npos);
          throw;
        }
      },
      std::out_of_range);
  EXPECT_THROW(MortonCode::fromCoordinates(0, 0, 0, 32).child(0), std::out_of_range);
}

TEST(MortonCodeTest, CellGeometry) {
  EXPECT_TRUE(MortonCode().cellCenter().isApprox(Eigen::Vector3f(0.5f, 0.5f, 0.5f)));
  const MortonCode code = MortonCode::fromCoordinates(1, 2, 3, 2);
  EXPECT_EQ(code.cellCenter(), Eigen::Vector3f(0.375f, 0.625f, 0.875f));
  EXPECT_EQ(code.pointInCell(Eigen::Vector3f(0, 0.5f, 1)), Eigen::Vector3f(0.25f, 0.625f, 1.0f));
}

TEST(EdgeCrossingTest, KnownAnswers) {
  struct Case {
    float a, b, expected;
  };
  for (const Case& c : {Case{0.0f, -0.0f, 0.5f}, Case{-0.0f, 0.0f, 0.5f}, Case{1, 2, -1}, Case{1, -3, 0.25f},
                        Case{0.0f, -5, 0}, Case{-1, -2, -1}, Case{-3, 1, 0.75f}})
    EXPECT_EQ(edgeCrossing(c.a, c.b), c.expected) << c.a << " " << c.b;
  EXPECT_EQ(segmentLength(Eigen::Vector3f(1, 2, 3), Eigen::Vector3f(4, 6, 3)), 5.0f);
}
