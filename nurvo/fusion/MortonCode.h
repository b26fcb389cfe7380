#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <iosfwd>

// Key of an adaptive-octree cell over the unit cube: the cell's integer coordinates at its
// level, interleaved bit by bit (x, y, z per digit, coarsest digit first) into three 32-bit
// words, then the level (0 = the root, at most 32). Sorting keys walks the octree depth first.
// The record is packed to 13 bytes; node files store it in this form.
#pragma pack(push, 1)
struct MortonCode {
  std::uint32_t bits[3] = {0, 0, 0};
  std::uint8_t level = 0;

  static constexpr std::uint8_t maxLevel = 32;

  // Throws std::out_of_range for a level above 32. Higher coordinate bits are discarded.
  static MortonCode fromCoordinates(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level);
  // The deepest cell containing both keys.
  static MortonCode commonAncestor(const MortonCode& a, const MortonCode& b);

  std::array<std::uint32_t, 3> coordinates() const;
  Eigen::Vector3f cellCenter() const;
  Eigen::Vector3f pointInCell(const Eigen::Vector3f& local) const;

  MortonCode parent() const;
  MortonCode ancestor(std::uint8_t ancestorLevel) const;
  bool isAncestorOf(const MortonCode& other) const;
  // Throws std::out_of_range when the child would lie below level 32.
  MortonCode child(std::uint8_t index) const;
  // Child index of the cell in its parent (4 x + 2 y + z of the deepest digit); 0 for the root.
  std::uint8_t childIndex() const { return digit(level); }
  // The digit (x, y, z bits as 4 x + 2 y + z) of level l in 1..level.
  std::uint8_t digit(std::uint8_t l) const;
  // Same-level cell moved by (ox - 1, oy - 1, oz - 1); each argument is 0, 1 or 2. A move off
  // the grid returns this key with `outside` set.
  MortonCode neighbour(int ox, int oy, int oz, bool& outside) const;
  // True when `other` moved by offset `index` of list `kind` stays in the grid and lands on
  // this cell or inside it.
  bool containsNeighbour(int kind, int index, const MortonCode& other) const;
  // The key cut to `l` <= level (no checks).
  MortonCode cut(std::uint8_t l) const;
};
#pragma pack(pop)

static_assert(sizeof(MortonCode) == 13, "MortonCode must be a packed 13-byte record");

bool operator<(const MortonCode& a, const MortonCode& b);
bool operator==(const MortonCode& a, const MortonCode& b);
inline bool operator!=(const MortonCode& a, const MortonCode& b) { return !(a == b); }
std::ostream& operator<<(std::ostream& out, const MortonCode& code);
