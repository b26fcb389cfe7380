#include "nurvo/IOError.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/CompletePrunedSubtree.h"
#include "nurvo/fusion/TouchesTreetop.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;

Voxel emptyVoxel(const MortonCode& key) {
  Voxel v{};
  v.key = key;
  std::fill(&v.neighbors[0][0], &v.neighbors[0][0] + 24, VoxelCell::emptySlot);
  return v;
}

// count compact records from record `first` of path; IOError when the file holds fewer.
std::vector<CompactNodeRecord> readNodeRange(const std::string& path, std::uint64_t first, std::uint64_t count) {
  std::vector<CompactNodeRecord> records(count);
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> buffer(std::size_t(count) * CompactNodeRecord::recordSize);
  if (in) in.seekg(std::streamoff(first * CompactNodeRecord::recordSize));
  if (count > 0 && (!in || !in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()))))
    throw nurvo::IOError("Could not read nodes from file");
  for (std::size_t r = 0; r < records.size(); ++r) {
    records[r].decode(buffer.data() + r * CompactNodeRecord::recordSize);
    if (records[r].key.level > MortonCode::maxLevel)
      throw nurvo::IOError("Corrupt node file " + path + ": record " + std::to_string(first + r) +
                           " has level " + std::to_string(records[r].key.level));
  }
  return records;
}

}  // namespace

std::string AdaptiveMeshFusionBase::valueFilePath(bool current, bool boundary, std::size_t treetop) const {
  return working_folder + (current ? "/octree_values_current_" : "/octree_values_previous_") + (boundary ? "B_" : "") +
         std::to_string(treetop) + ".bin";
}

std::vector<AdaptiveVoxelData<VoxelDataTGV>> AdaptiveMeshFusionBase::loadTreetopVoxels(
    const octree_treetop::NodeInfo& treetop) const {
  const std::vector<CompactNodeRecord> records = readNodeRange(nodes_path, treetop.firstNode, treetop.nodeCount());
  std::vector<Voxel> voxels;
  voxels.reserve(records.size());
  for (const CompactNodeRecord& record : records) {
    voxels.push_back(emptyVoxel(record.key));
    voxels.back().scale = record.value;
  }
  return voxels;
}

std::vector<AdaptiveVoxelData<VoxelDataTGV>> AdaptiveMeshFusionBase::loadTreetopVoxelsToLevel(
    const octree_treetop::NodeInfo& treetop, std::uint8_t level,
    const std::function<bool(const MortonCode&)>& keep) const {
  if (level < treetop.startLevel) throw std::runtime_error("cannot load prunned for less than ctf start level");
  const std::size_t k = std::size_t(treetop.maxLevel - level);
  if (k >= treetop.levelNodeCounts.size())
    throw std::runtime_error("loadTreetopVoxelsToLevel: the treetop has no node count for level " +
                             std::to_string(level));
  const std::vector<CompactNodeRecord> records =
      readNodeRange(sorted_nodes_path, treetop.firstNode, treetop.levelNodeCounts[k]);
  std::vector<PrunedCell> cells(records.size());
  for (std::size_t r = 0; r < records.size(); ++r) cells[r] = {records[r].key, records[r].value};
  std::sort(cells.begin(), cells.end(), [](const PrunedCell& a, const PrunedCell& b) { return a.code < b.code; });
  std::vector<Voxel> voxels;
  completePrunedSubtree(cells.data(), cells.data() + cells.size(), voxels, treetop.key, level);
  if (keep) voxels.erase(std::remove_if(voxels.begin(), voxels.end(), [&](const Voxel& v) { return !keep(v.key); }),
                         voxels.end());
  return voxels;
}

void AdaptiveMeshFusionBase::appendSetB(TGVPart& part, const MortonCode& partKey, int i, int firstKind) {
  const MortonCode& other = treetops[std::size_t(i)].key;
  const TreetopSides sides = treetopSides(partKey, other, firstKind);
  if (sides.empty()) return;
  const TouchesTreetop touches(partKey, sides);
  const std::string path = valueFilePath(false, true, std::size_t(i));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Couldn't open set B file: " + path);
  std::vector<Voxel> kept;
  ValueRecord record;
  while (record.read(in)) {
    if (!touches(record.key)) continue;
    Voxel v = emptyVoxel(record.key);
    v.setValues(record.values);
    kept.push_back(v);
  }
  if (kept.empty()) throw std::runtime_error("no elements from set B although determined to be relevant!");
  if (part.voxels.size() > part.setASize) {
    const MortonCode& last = part.voxels.back().key;
    const MortonCode& first = kept.front().key;
    if (!(last < first)) {
      std::cout << "violating codes:\n\t" << first << "\n\t" << last << std::endl;
      throw std::runtime_error(std::string("Node must be added to set B sequentially! First code in to-be-added range is ") +
                               (first == last ? "a duplicate of the last" : "lower than the last"));
    }
  }
  part.voxels.insert(part.voxels.end(), kept.begin(), kept.end());
  checkCancel();
}

void AdaptiveMeshFusionBase::warmStartFromPreviousValues(TGVPart& part, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ValueRecord record;
  bool have = in && record.read(in);
  for (std::size_t v = 0; v < part.setASize; ++v) {
    checkCancel();
    if (!have) continue;
    Voxel& voxel = part.voxels[v];
    // Records before the voxel that do not contain it belong to no voxel; a record after it is
    // kept for the voxels to come (the voxel keeps its loaded values).
    while (have && !(record.key == voxel.key) && !record.key.isAncestorOf(voxel.key) && record.key < voxel.key)
      have = record.read(in);
    if (!have || !(record.key == voxel.key || record.key.isAncestorOf(voxel.key))) continue;
    voxel.setValues(record.values);
    if (record.key.level < voxel.key.level) voxel.value = 0.f;
  }
}

TGVPart AdaptiveMeshFusionBase::loadPart(int t, std::uint8_t level, std::uint8_t neighbourKind, bool allNeighbours,
                                         bool withConnectivity) {
  const octree_treetop::NodeInfo& treetop = treetops.at(std::size_t(t));
  TGVPart part;
  part.voxels = level < treetop.maxLevel ? loadTreetopVoxelsToLevel(treetop, level) : loadTreetopVoxels(treetop);
  part.setASize = part.voxels.size();
  checkCancel();
  if (level != 0)
    for (std::size_t i = 0; i < treetops.size(); ++i) {
      if (int(i) == t) continue;
      if (allNeighbours || treetops[i].startLevel < level) appendSetB(part, treetop.key, int(i), neighbourKind);
    }
  std::cout << "octree size: " << part.setASize << " + " << part.voxels.size() - part.setASize << " = "
            << part.voxels.size() << std::endl;
  if (treetop.key.level < level) warmStartFromPreviousValues(part, valueFilePath(false, false, std::size_t(t)));
  checkCancel();
  if (withConnectivity) {
    part.calculateConnectivityParallel();
    checkCancel();
  }
  return part;
}

TGVPart AdaptiveMeshFusionBase::loadPart(int t, std::uint8_t level) { return loadPart(t, level, 0, true, true); }
