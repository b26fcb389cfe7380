#include "nurvo/fusion/ZeroCrossingsXyz.h"

#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"
#include "nurvo/fusion/VoxelNeighbourhood.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

// A fixed colour per level.
void levelColour(unsigned level, unsigned& r, unsigned& g, unsigned& b) {
  std::uint64_t h = static_cast<std::uint32_t>(level * 0x9E3779B9u);
  h = (h << 6) + (h >> 2);
  h ^= h << 13;
  h ^= h >> 17;
  h ^= h << 5;
  r = h >> 16 & 0xFF;
  g = h >> 8 & 0xFF;
  b = h & 0xFF;
}

}  // namespace

template <typename R>
void exportZeroCrossingsXyz(const ConnectivityEnhancedLinearOctree<R>& octree, const std::string& path,
                            bool withColours, bool withNormals, bool normalsFromP, const Eigen::Vector3f& origin,
                            float scale, bool cornerNeighbours) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.substr(dot + 1) != "xyz") {
    std::cerr << "Unsupported file extension: " << path << std::endl;
    return;
  }
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    std::cerr << "Failed to open file: " << path << std::endl;
    return;
  }
  constexpr std::uint32_t none = VoxelCell::emptySlot;
  const auto centre = [&](unsigned v) -> Eigen::Vector3f { return octree.voxels[v].key.cellCenter() * scale + origin; };
  for (unsigned i = 0; i < octree.setASize; ++i) {
    std::vector<unsigned> candidates;
    if (cornerNeighbours) {
      for (unsigned c = 0; c < 8; ++c)
        for (unsigned n : VoxelNeighbourhood<R>::cellsAroundCorner(octree, i, c))
          if (n < i || n >= octree.setASize) candidates.push_back(n);
    } else {
      for (const auto& face : octree.voxels[i].neighbors)
        for (std::uint32_t n : face)
          if (n != none && n < i) candidates.push_back(n);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const float ui = octree.voxels[i].value;
    for (unsigned n : candidates) {
      const float un = octree.voxels[n].value;
      if (std::signbit(ui) == std::signbit(un)) continue;
      const float t = (ui == 0 && un == 0) ? 0.5f : std::abs(ui) / (std::abs(ui) + std::abs(un));
      const Eigen::Vector3f ci = centre(i), cn = centre(n);
      const Eigen::Vector3f p = (1 - t) * ci + t * cn;
      out << double(p.x()) << ' ' << double(p.y()) << ' ' << double(p.z());
      if (withColours) {
        unsigned r, g, b;
        levelColour(octree.voxels[t >= 0.5f ? n : i].key.level, r, g, b);
        out << ' ' << r << ' ' << g << ' ' << b;
      }
      if (withNormals) {
        Eigen::Vector3f normal;
        if (normalsFromP) {
          const R& v = octree.voxels[ui > 0 ? i : n];
          normal = Eigen::Vector3f(float(v.p[0]), float(v.p[1]), float(v.p[2]));
          if (normal.norm() > 0) normal.normalize();
        } else {
          normal = ui < 0 ? Eigen::Vector3f(cn - ci) : Eigen::Vector3f(ci - cn);
          normal.normalize();
        }
        out << ' ' << double(normal.x()) << ' ' << double(normal.y()) << ' ' << double(normal.z());
      }
      out << '\n';
    }
  }
  if (!out) std::cerr << "Failed to write to file: " << path << std::endl;
}

template void exportZeroCrossingsXyz<AdaptiveVoxelData<VoxelData>>(
    const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelData>>&, const std::string&, bool, bool, bool,
    const Eigen::Vector3f&, float, bool);
template void exportZeroCrossingsXyz<AdaptiveVoxelData<VoxelDataTGV>>(
    const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>&, const std::string&, bool, bool, bool,
    const Eigen::Vector3f&, float, bool);
