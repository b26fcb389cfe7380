#include "nurvo/fusion/ValueFile.h"

#include "nurvo/IOError.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

void putU32(unsigned char* p, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = static_cast<unsigned char>(v >> (8 * b));
}
std::uint32_t getU32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void putU16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
std::uint16_t getU16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

void ValueRecord::encode(unsigned char* out) const {
  for (int w = 0; w < 3; ++w) putU32(out + 4 * w, key.bits[w]);
  out[12] = key.level;
  std::uint32_t u;
  std::memcpy(&u, &values.u, 4);
  putU32(out + 13, u);
  for (int i = 0; i < 3; ++i) putU16(out + 17 + 2 * i, values.v[i].bits());
  for (int i = 0; i < 6; ++i) putU16(out + 23 + 2 * i, values.q[i].bits());
  out[35] = 0;
  out[36] = 0;
}

void ValueRecord::decode(const unsigned char* in) {
  for (int w = 0; w < 3; ++w) key.bits[w] = getU32(in + 4 * w);
  key.level = in[12];
  const std::uint32_t u = getU32(in + 13);
  std::memcpy(&values.u, &u, 4);
  for (int i = 0; i < 3; ++i) values.v[i].setBits(getU16(in + 17 + 2 * i));
  for (int i = 0; i < 6; ++i) values.q[i].setBits(getU16(in + 23 + 2 * i));
  values.zero = 0;
}

void ValueRecord::write(std::ostream& out) const {
  unsigned char buffer[recordSize];
  encode(buffer);
  out.write(reinterpret_cast<const char*>(buffer), recordSize);
}

bool ValueRecord::read(std::istream& in) {
  unsigned char buffer[recordSize];
  if (!in.read(reinterpret_cast<char*>(buffer), recordSize)) return false;
  decode(buffer);
  return true;
}

bool isBoundaryVoxel(const TGVPart& part, std::size_t i) {
  const auto& voxel = part.voxels[i];
  for (int f = 0; f < 6; ++f) {
    bool inA = false;
    for (int s = 0; s < 4; ++s) {
      const std::uint32_t slot = voxel.neighbors[f][s];
      if (slot != VoxelCell::emptySlot && slot < part.setASize) inA = true;
    }
    if (!inA) return true;
  }
  return false;
}

void writeValueFiles(const TGVPart& part, const std::string& mainPath, const std::string& boundaryPath) {
  std::ofstream main(mainPath, std::ios::binary | std::ios::trunc);
  std::ofstream boundary(boundaryPath, std::ios::binary | std::ios::trunc);
  ValueRecord record;
  for (std::size_t i = 0; i < part.setASize; ++i) {
    record.key = part.voxels[i].key;
    record.values = part.voxels[i].values();
    record.write(main);
    if (isBoundaryVoxel(part, i)) record.write(boundary);
  }
  main.close();
  boundary.close();
  if (main.fail() || main.bad()) throw nurvo::IOError("Could not write code data to file");
  if (boundary.fail() || boundary.bad()) throw nurvo::IOError("Could not write code boundary data to file");
}
