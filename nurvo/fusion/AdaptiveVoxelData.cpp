#include "nurvo/fusion/AdaptiveVoxelData.h"

#include <memory>
#include <new>
#include <stdexcept>

NodeData& VoxelCell::nodeData() {
  void* start = neighbors;
  std::size_t space = sizeof(neighbors);
  void* aligned = std::align(alignof(double), sizeof(NodeData), start, space);
  if (aligned == nullptr || sizeof(neighbors) - space > 8)
    throw std::logic_error("NodeData buffer extraction from neighbours, couldn't align.");
  return *std::launder(reinterpret_cast<NodeData*>(aligned));
}
