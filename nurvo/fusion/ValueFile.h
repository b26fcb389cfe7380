#pragma once

#include "nurvo/fusion/AdaptiveVoxelData.h"
#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/VoxelDataTGV.h"
#include "nurvo/fusion/VoxelValues.h"

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

using TGVPart = ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>;

// One solved voxel as the value files store it between the levels of a run: the 13 key bytes
// (three 32-bit words, then the level), u as a float, r and q as halves and two zero bytes,
// 37 bytes, little-endian, packed.
struct ValueRecord {
  static constexpr std::size_t recordSize = 37;

  MortonCode key;
  VoxelValues values;

  void encode(unsigned char* out) const;
  void decode(const unsigned char* in);
  void write(std::ostream& out) const;
  // False (record untouched) when the stream holds no whole record.
  bool read(std::istream& in);
};

// True when set-A voxel i has a face none of whose four slots holds a set-A voxel; needs the
// part's connectivity.
bool isBoundaryVoxel(const TGVPart& part, std::size_t i);

// Writes one record per set-A voxel to mainPath and the boundary voxels' records to
// boundaryPath (both truncated). nurvo::IOError "Could not write code data to file" when the
// main file failed, else "Could not write code boundary data to file" when the boundary file did.
void writeValueFiles(const TGVPart& part, const std::string& mainPath, const std::string& boundaryPath);
