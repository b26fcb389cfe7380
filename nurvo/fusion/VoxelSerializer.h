#pragma once

#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/ScaleData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <type_traits>

// One octree node as a node file stores it: the 13 key bytes (three 32-bit words, most
// significant first, then the level) followed by the value as Stored, all little-endian and
// packed. Two forms: VoxelSerializer<ScaleData, ScaleData> (21 bytes: scale and count) and
// VoxelSerializer<float, ScaleData> (17 bytes: scale only).
template <typename Stored, typename Value>
struct VoxelSerializer {
  static_assert(std::is_same<Stored, ScaleData>::value || std::is_same<Stored, float>::value,
                "node records store a ScaleData or its scale");
  static constexpr std::size_t valueSize = std::is_same<Stored, ScaleData>::value ? 8 : 4;
  static constexpr std::size_t recordSize = 13 + valueSize;

  MortonCode key;
  Stored value{};

  VoxelSerializer() = default;
  VoxelSerializer(const MortonCode& key, const Value& node) : key(key), value(store(node)) {}

  void encode(unsigned char* out) const {
    for (int w = 0; w < 3; ++w) putU32(out + 4 * w, key.bits[w]);
    out[12] = key.level;
    if constexpr (std::is_same<Stored, ScaleData>::value) {
      putF32(out + 13, value.scale);
      putU32(out + 17, value.count);
    } else {
      putF32(out + 13, value);
    }
  }
  void decode(const unsigned char* in) {
    for (int w = 0; w < 3; ++w) key.bits[w] = getU32(in + 4 * w);
    key.level = in[12];
    if constexpr (std::is_same<Stored, ScaleData>::value) {
      value.scale = getF32(in + 13);
      value.count = getU32(in + 17);
    } else {
      value = getF32(in + 13);
    }
  }
  void write(std::ostream& out) const {
    unsigned char buffer[recordSize];
    encode(buffer);
    out.write(reinterpret_cast<const char*>(buffer), recordSize);
  }
  // False (record untouched) when the stream holds no whole record.
  bool read(std::istream& in) {
    unsigned char buffer[recordSize];
    if (!in.read(reinterpret_cast<char*>(buffer), recordSize)) return false;
    decode(buffer);
    return true;
  }

 private:
  static Stored store(const ScaleData& node) {
    if constexpr (std::is_same<Stored, ScaleData>::value)
      return node;
    else
      return node.scale;
  }
  static void putU32(unsigned char* p, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = static_cast<unsigned char>(v >> (8 * b));
  }
  static std::uint32_t getU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }
  static void putF32(unsigned char* p, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(p, v);
  }
  static float getF32(const unsigned char* p) {
    const std::uint32_t v = getU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
};

using FullNodeRecord = VoxelSerializer<ScaleData, ScaleData>;
using CompactNodeRecord = VoxelSerializer<float, ScaleData>;
