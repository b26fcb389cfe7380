#include "nurvo/fusion/MortonCode.h"

#include "nurvo/fusion/NeighbourOffsets.h"

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Spreads the low 21 bits of v onto every third bit (0, 3, ..., 60).
std::uint64_t spread3(std::uint64_t v) {
  v &= 0x1fffff;
  v = (v | v << 32) & 0x1f00000000ffffULL;
  v = (v | v << 16) & 0x1f0000ff0000ffULL;
  v = (v | v << 8) & 0x100f00f00f00f00fULL;
  v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
  v = (v | v << 2) & 0x1249249249249249ULL;
  return v;
}

// Gathers every third bit (0, 3, ..., 60) into the low 21 bits.
std::uint64_t compact3(std::uint64_t v) {
  v &= 0x1249249249249249ULL;
  v = (v ^ (v >> 2)) & 0x10c30c30c30c30c3ULL;
  v = (v ^ (v >> 4)) & 0x100f00f00f00f00fULL;
  v = (v ^ (v >> 8)) & 0x1f0000ff0000ffULL;
  v = (v ^ (v >> 16)) & 0x1f00000000ffffULL;
  v = (v ^ (v >> 32)) & 0x1fffffULL;
  return v;
}

// Mask keeping the top n bits of a 32-bit word.
std::uint32_t topBits(int n) {
  if (n <= 0) return 0;
  if (n >= 32) return ~0u;
  return ~0u << (32 - n);
}

void checkLevel(unsigned level) {
  if (level > MortonCode::maxLevel)
    throw std::out_of_range("MortonCode level " + std::to_string(level) + " is above 32");
}

// Bit `pos` (0 = least significant) of the 96-bit number held by the three words.
unsigned bitOf(const std::uint32_t (&bits)[3], int pos) {
  return (bits[2 - pos / 32] >> (pos % 32)) & 1u;
}

void setBit(std::uint32_t (&bits)[3], int pos) { bits[2 - pos / 32] |= 1u << (pos % 32); }

}  // namespace

MortonCode MortonCode::fromCoordinates(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level) {
  checkLevel(level);
  MortonCode code;
  code.level = level;
  if (level == 0) return code;
  const int shift = 32 - level;
  const std::uint32_t X = shift == 0 ? x : x << shift;
  const std::uint32_t Y = shift == 0 ? y : y << shift;
  const std::uint32_t Z = shift == 0 ? z : z << shift;
  const std::uint64_t low = spread3(X) << 2 | spread3(Y) << 1 | spread3(Z) | std::uint64_t(Z >> 21 & 1u) << 63;
  const std::uint64_t high = spread3(X >> 21) << 1 | spread3(Y >> 21) | spread3(Z >> 22) << 2;
  code.bits[0] = static_cast<std::uint32_t>(high);
  code.bits[1] = static_cast<std::uint32_t>(low >> 32);
  code.bits[2] = static_cast<std::uint32_t>(low);
  return code;
}

std::array<std::uint32_t, 3> MortonCode::coordinates() const {
  if (level == 0) return {0, 0, 0};
  const std::uint64_t low = std::uint64_t(bits[1]) << 32 | bits[2];
  const std::uint64_t high = bits[0];
  const auto X = static_cast<std::uint32_t>(compact3(low >> 2) | compact3(high >> 1) << 21);
  const auto Y = static_cast<std::uint32_t>(compact3(low >> 1) | compact3(high) << 21);
  const auto Z = static_cast<std::uint32_t>(compact3(low) | (low >> 63) << 21 | compact3(high >> 2) << 22);
  const int shift = 32 - level;
  if (shift == 0) return {X, Y, Z};
  return {X >> shift, Y >> shift, Z >> shift};
}

Eigen::Vector3f MortonCode::cellCenter() const {
  const auto c = coordinates();
  const float cells = static_cast<float>(std::uint64_t(1) << level);
  return Eigen::Vector3f((static_cast<float>(c[0]) + 0.5f) / cells, (static_cast<float>(c[1]) + 0.5f) / cells,
                         (static_cast<float>(c[2]) + 0.5f) / cells);
}

Eigen::Vector3f MortonCode::pointInCell(const Eigen::Vector3f& local) const {
  const float size = 1.0f / static_cast<float>(std::uint64_t(1) << level);
  const Eigen::Vector3f corner = cellCenter() - Eigen::Vector3f::Constant(size / 2);
  return corner + local * size;
}

MortonCode MortonCode::cut(std::uint8_t l) const {
  MortonCode code;
  code.level = l;
  for (int w = 0; w < 3; ++w) code.bits[w] = bits[w] & topBits(3 * l - 32 * w);
  return code;
}

MortonCode MortonCode::parent() const {
  if (level == 0) throw std::runtime_error("Root node at zero level has no parent!");
  return cut(static_cast<std::uint8_t>(level - 1));
}

MortonCode MortonCode::ancestor(std::uint8_t ancestorLevel) const {
  if (ancestorLevel >= level) throw std::runtime_error("Ancestor level should be smaller!");
  return cut(ancestorLevel);
}

bool MortonCode::isAncestorOf(const MortonCode& other) const {
  if (level >= other.level) return false;
  for (int w = 0; w < 3; ++w)
    if ((other.bits[w] & topBits(3 * level - 32 * w)) != bits[w]) return false;
  return true;
}

std::uint8_t MortonCode::digit(std::uint8_t l) const {
  if (l == 0) return 0;
  return static_cast<std::uint8_t>(bitOf(bits, 98 - 3 * l) << 2 | bitOf(bits, 97 - 3 * l) << 1 |
                                   bitOf(bits, 96 - 3 * l));
}

MortonCode MortonCode::child(std::uint8_t index) const {
  checkLevel(level + 1u);
  MortonCode code = *this;
  code.level = static_cast<std::uint8_t>(level + 1);
  const int l = code.level;
  if (index & 4) setBit(code.bits, 98 - 3 * l);
  if (index & 2) setBit(code.bits, 97 - 3 * l);
  if (index & 1) setBit(code.bits, 96 - 3 * l);
  return code;
}

MortonCode MortonCode::neighbour(int ox, int oy, int oz, bool& outside) const {
  outside = false;
  if (ox == 1 && oy == 1 && oz == 1) return *this;
  if (level == 0) {
    outside = true;
    return *this;
  }
  const auto c = coordinates();
  const std::int64_t limit = std::int64_t(1) << level;
  const std::int64_t moved[3] = {std::int64_t(c[0]) + ox - 1, std::int64_t(c[1]) + oy - 1, std::int64_t(c[2]) + oz - 1};
  for (std::int64_t m : moved)
    if (m < 0 || m >= limit) {
      outside = true;
      return *this;
    }
  return fromCoordinates(static_cast<std::uint32_t>(moved[0]), static_cast<std::uint32_t>(moved[1]),
                         static_cast<std::uint32_t>(moved[2]), level);
}

bool MortonCode::containsNeighbour(int kind, int index, const MortonCode& other) const {
  const NeighbourOffset& o = neighbourOffsets::offset(kind, index);
  bool outside = false;
  const MortonCode moved = other.neighbour(o[0] + 1, o[1] + 1, o[2] + 1, outside);
  if (outside) return false;
  return moved == *this || isAncestorOf(moved);
}

MortonCode MortonCode::commonAncestor(const MortonCode& a, const MortonCode& b) {
  MortonCode x = a, y = b;
  if (x.level > y.level) x = x.ancestor(y.level);
  if (y.level > x.level) y = y.ancestor(x.level);
  while (!(x == y)) {
    x = x.parent();
    y = y.parent();
  }
  return x;
}

bool operator<(const MortonCode& a, const MortonCode& b) {
  for (int w = 0; w < 3; ++w)
    if (a.bits[w] != b.bits[w]) return a.bits[w] < b.bits[w];
  return a.level < b.level;
}

bool operator==(const MortonCode& a, const MortonCode& b) {
  return a.bits[0] == b.bits[0] && a.bits[1] == b.bits[1] && a.bits[2] == b.bits[2] && a.level == b.level;
}

std::ostream& operator<<(std::ostream& out, const MortonCode& code) {
  out << "MortonCode {lvl=" << unsigned(code.level) << ' ';
  if (code.level == 0) return out << "root x=0 y=0 z=0 from [0; 1)}";
  std::vector<std::uint8_t> digits;  // deepest first
  MortonCode walk = code;
  while (walk.level > 0) {
    digits.push_back(walk.childIndex());
    walk = walk.parent();
  }
  std::uint64_t x = 0, y = 0, z = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    x = x << 1 | (*it >> 2 & 1u);
    y = y << 1 | (*it >> 1 & 1u);
    z = z << 1 | (*it & 1u);
  }
  out << "x=" << x << " y=" << y << " z=" << z << " from [0; " << (std::uint64_t(1) << code.level) << ")\txyz=";
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (it != digits.rbegin()) out << '.';
    out << (*it >> 2 & 1u) << (*it >> 1 & 1u) << (*it & 1u);
  }
  return out << '}';
}
