// Value records and files, the treetop loaders, set B and the warm start.
#include "nurvo/IOError.h"
#include "nurvo/fusion/TouchesTreetop.h"
#include "nurvo/fusion/ValueFile.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"
#include "tests/nurvo/fusion/FusionRunFixture.h"
#include "tests/nurvo/fusion/OctreeBruteForce.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace fusionRun;
using Voxel = AdaptiveVoxelData<VoxelDataTGV>;

Voxel voxelAt(const MortonCode& key) {
  Voxel v{};
  v.key = key;
  std::fill(&v.neighbors[0][0], &v.neighbors[0][0] + 24, VoxelCell::emptySlot);
  return v;
}

VoxelValues valuesOf(float u, float r0, float q0) {
  VoxelValues v;
  v.u = u;
  v.v[0] = r0;
  v.v[1] = -r0;
  v.v[2] = 2 * r0;
  for (int i = 0; i < 6; ++i) v.q[i] = q0 + float(i);
  return v;
}

void writeRecords(const std::string& path, const std::vector<ValueRecord>& records) {
  std::ofstream out(path, std::ios::binary);
  for (const ValueRecord& r : records) r.write(out);
}

std::vector<ValueRecord> readRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<ValueRecord> out;
  ValueRecord r;
  while (r.read(in)) out.push_back(r);
  return out;
}

struct FusionInFolder {
  korvenda::test::TempDir dir;
  std::string folder = dir.path().toStdString();
  Fusion fusion{emptyWorkspace(folder), folder};
};

TEST(ValueFileTest, RecordLayoutIs37LittleEndianBytesWithZeroPadding) {
  ValueRecord record;
  record.key.bits[0] = 0x01020304u;
  record.key.bits[1] = 0xA0B0C0D0u;
  record.key.bits[2] = 7u;
  record.key.level = 9;
  record.values = valuesOf(1.5f, 0.25f, -3.f);
  record.values.zero = 0xFFFF;  // never written
  unsigned char bytes[37];
  std::fill(bytes, bytes + 37, 0xEE);
  record.encode(bytes);
  const unsigned char key[13] = {4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 7, 0, 0, 0, 9};
  EXPECT_TRUE(std::equal(key, key + 13, bytes));
  EXPECT_EQ(bytes[13], 0x00);  // 1.5f = 0x3FC00000
  EXPECT_EQ(bytes[15], 0xC0);
  EXPECT_EQ(bytes[16], 0x3F);
  EXPECT_EQ(bytes[17] | bytes[18] << 8, Imath::half(0.25f).bits());
  EXPECT_EQ(bytes[21] | bytes[22] << 8, Imath::half(0.5f).bits());
  EXPECT_EQ(bytes[23] | bytes[24] << 8, Imath::half(-3.f).bits());
  EXPECT_EQ(bytes[33] | bytes[34] << 8, Imath::half(2.f).bits());
  EXPECT_EQ(bytes[35], 0);
  EXPECT_EQ(bytes[36], 0);

  ValueRecord back;
  back.decode(bytes);
  EXPECT_EQ(back.key, record.key);
  EXPECT_EQ(back.values.u, 1.5f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.values.v[i].bits(), record.values.v[i].bits());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back.values.q[i].bits(), record.values.q[i].bits());
}

// A 4 x 4 x 4 treetop: the 8 inner voxels have a set-A neighbour across every face, the other 56
// are boundary voxels; every record goes to the main file, the boundary ones also to the B file.
TEST(ValueFileTest, MainFileHoldsSetABoundaryFileOnlyTheBorder) {
  korvenda::test::TempDir dir;
  TGVPart part;
  const MortonCode treetop = MortonCode().child(5);
  std::vector<MortonCode> border;
  for (const MortonCode& k : uniformLeaves(3)) {
    if (!treetop.isAncestorOf(k)) continue;
    Voxel v = voxelAt(k);
    v.value = float(part.voxels.size());
    part.voxels.push_back(v);
    const auto c = k.coordinates(), t = treetop.coordinates();
    bool inner = true;
    for (int a = 0; a < 3; ++a) inner = inner && c[a] != t[a] * 4 && c[a] != t[a] * 4 + 3;
    if (!inner) border.push_back(k);
  }
  part.setASize = part.voxels.size();
  part.voxels.push_back(voxelAt(MortonCode().child(4).child(7).child(7)));  // set B, never written
  part.calculateConnectivityParallel();

  const std::string main = dir.filePath("a.bin").toStdString(), boundary = dir.filePath("b.bin").toStdString();
  writeValueFiles(part, main, boundary);
  const auto a = readRecords(main), b = readRecords(boundary);
  EXPECT_EQ(std::filesystem::file_size(main), 64u * 37u);
  ASSERT_EQ(a.size(), 64u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].key, part.voxels[i].key);
    EXPECT_EQ(a[i].values.u, float(i));
  }
  ASSERT_EQ(b.size(), border.size());
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i].key, border[i]);

  EXPECT_THROW(writeValueFiles(part, dir.filePath("missing/a.bin").toStdString(), boundary), nurvo::IOError);
  EXPECT_EQ(message([&] { writeValueFiles(part, main, dir.filePath("missing/b.bin").toStdString()); }),
            "Could not write code boundary data to file");
}

TEST(ValueFileTest, WarmStartCopiesRecordsToEqualAndDescendingVoxels) {
  FusionInFolder f;
  const MortonCode coarse = MortonCode().child(1);
  const MortonCode equal = MortonCode().child(6).child(2);
  TGVPart part;
  const MortonCode keys[] = {MortonCode().child(0).child(3), coarse.child(0), coarse.child(5).child(1), equal,
                             MortonCode().child(7).child(0)};
  for (const MortonCode& k : keys) {
    Voxel v = voxelAt(k);
    v.setValues(valuesOf(9.f, 9.f, 9.f));
    v.bins[3] = 5;
    v.scale = 0.125f;
    part.voxels.push_back(v);
  }
  part.setASize = part.voxels.size();
  const std::string path = f.folder + "/values.bin";
  writeRecords(path, {{MortonCode().child(0).child(1), valuesOf(1.f, 1.f, 1.f)},
                      {coarse, valuesOf(2.f, 2.f, 2.f)},
                      {MortonCode().child(3), valuesOf(3.f, 3.f, 3.f)},
                      {equal, valuesOf(4.f, 4.f, 4.f)}});
  f.fusion.warmStartFromPreviousValues(part, path);

  struct Expect {
    float u, r0, q0;
  };
  const Expect expected[] = {{9, 9, 9}, {0, 2, 2}, {0, 2, 2}, {4, 4, 4}, {9, 9, 9}};
  for (std::size_t i = 0; i < part.voxels.size(); ++i) {
    SCOPED_TRACE(i);
    const Voxel& v = part.voxels[i];
    EXPECT_EQ(v.value, expected[i].u);
    EXPECT_EQ(float(v.r[0]), expected[i].r0);
    EXPECT_EQ(float(v.r[1]), -expected[i].r0);
    EXPECT_EQ(float(v.q[5]), expected[i].q0 + 5);
    EXPECT_EQ(v.bins[3], 5) << "bins are not stored";
    EXPECT_EQ(v.scale, 0.125f);
  }

  const TGVPart before = part;
  f.fusion.warmStartFromPreviousValues(part, f.folder + "/none.bin");
  for (std::size_t i = 0; i < part.voxels.size(); ++i) EXPECT_EQ(part.voxels[i].value, before.voxels[i].value);
}

// Set B of every treetop pair and every first kind against closed-box contact of the leaves.
TEST(PartLoadingTest, SetBSelectionMatchesBruteForceContact) {
  FusionInFolder f;
  const std::vector<MortonCode> leaves = analytic::balancedLeaves(analytic::sphere({0.4, 0.55, 0.5}, 0.3), 5);
  prepareTreetops(f.fusion, leaves, 300, -1);
  const auto& treetops = f.fusion.treetops;
  ASSERT_GE(treetops.size(), 8u);
  // Every treetop's previous boundary file holds all its leaves: the selection is the filter.
  for (std::size_t i = 0; i < treetops.size(); ++i) {
    std::vector<ValueRecord> records;
    for (std::uint64_t n = treetops[i].firstNode; n < treetops[i].endNode; ++n) records.push_back({leaves[n], {}});
    writeRecords(f.fusion.valueFilePath(false, true, i), records);
  }
  std::size_t pairsTouching = 0;
  for (std::size_t t = 0; t < treetops.size(); ++t)
    for (std::size_t i = 0; i < treetops.size(); ++i) {
      if (i == t) continue;
      for (int kind = 0; kind <= 2; ++kind) {
        SCOPED_TRACE(testing::Message() << "treetop " << t << " neighbour " << i << " kind " << kind);
        const auto box = octreeBruteForce::boxOf(treetops[t].key, 5);
        std::vector<MortonCode> expected;
        for (std::uint64_t n = treetops[i].firstNode; n < treetops[i].endNode; ++n) {
          const int axes = octreeBruteForce::touchingAxes(octreeBruteForce::boxOf(leaves[n], 5), box);
          if (axes >= 1 && axes <= 3 - kind) expected.push_back(leaves[n]);
        }
        TGVPart part;
        std::string error;
        try {
          f.fusion.appendSetB(part, treetops[t].key, int(i), kind);
        } catch (const std::exception& e) {
          error = e.what();
        }
        EXPECT_EQ(error, "");
        std::vector<MortonCode> got;
        for (const Voxel& v : part.voxels) got.push_back(v.key);
        EXPECT_EQ(got, expected);
        if (!expected.empty() && kind == 0) ++pairsTouching;
      }
    }
  EXPECT_GT(pairsTouching, treetops.size());
}

TEST(PartLoadingTest, SetBOrderMissingFileAndLevelZero) {
  FusionInFolder f;
  prepareTreetops(f.fusion, uniformLeaves(2), 8, -1);  // eight treetops of level 1, 8 leaves each
  ASSERT_EQ(f.fusion.treetops.size(), 8u);
  const MortonCode k0 = f.fusion.treetops[0].key;
  // Treetop 0 touches 1 and 2; each supplies the one leaf next to treetop 0's corner cell 0.0.7.
  writeRecords(f.fusion.valueFilePath(false, true, 1), {{MortonCode().child(1).child(0), {}}});
  writeRecords(f.fusion.valueFilePath(false, true, 2), {{MortonCode().child(2).child(0), {}}});
  TGVPart part;
  f.fusion.appendSetB(part, k0, 1, 2);
  testing::internal::CaptureStdout();
  const std::string lower = message([&] { f.fusion.appendSetB(part, k0, 1, 2); });
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lower, "Node must be added to set B sequentially! First code in to-be-added range is a duplicate of the last");
  EXPECT_NE(printed.find("violating codes:\n\t"), std::string::npos);

  TGVPart swapped;
  f.fusion.appendSetB(swapped, k0, 2, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(message([&] { f.fusion.appendSetB(swapped, k0, 1, 2); }),
            "Node must be added to set B sequentially! First code in to-be-added range is lower than the last");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("violating codes:"), std::string::npos);
  EXPECT_EQ(swapped.voxels.size(), 1u) << "a refused range adds nothing";

  TGVPart missing;
  EXPECT_EQ(message([&] { f.fusion.appendSetB(missing, k0, 4, 2); }),
            "Couldn't open set B file: " + f.fusion.valueFilePath(false, true, 4));
  // Treetop 3 touches 0 along an edge: faces only opens nothing.
  EXPECT_EQ(message([&] { f.fusion.appendSetB(missing, k0, 3, 2); }), "");
  // Treetop 7 touches 0 only at a corner: faces only opens nothing.
  EXPECT_EQ(message([&] { f.fusion.appendSetB(missing, k0, 7, 2); }), "");
  EXPECT_EQ(message([&] { f.fusion.appendSetB(missing, k0, 7, 0); }),
            "Couldn't open set B file: " + f.fusion.valueFilePath(false, true, 7));

}

TEST(PartLoadingTest, LevelZeroLoadsNoSetB) {
  FusionInFolder f;
  prepareTreetops(f.fusion, uniformLeaves(2), 64, -1);  // one treetop: the root
  ASSERT_EQ(f.fusion.treetops.size(), 1u);
  testing::internal::CaptureStdout();
  const TGVPart root = f.fusion.loadPart(0, 0, 0, true, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "octree size: 1 + 0 = 1\n");
  ASSERT_EQ(root.voxels.size(), 1u);
  EXPECT_EQ(root.voxels[0].key, MortonCode());
  EXPECT_EQ(root.voxels[0].scale, 0.f) << "a cut cell without a record of its own";
}

// Cutting a treetop at each level gives its leaves not deeper than the level plus the ancestors
// at the level of deeper leaves: count lists and loaded keys against that brute force.
TEST(PartLoadingTest, LevelCutsMatchBruteForceAndRefuseBelowStart) {
  FusionInFolder f;
  const std::vector<MortonCode> leaves = analytic::balancedLeaves(analytic::sphere({0.5, 0.45, 0.5}, 0.33), 6);
  prepareTreetops(f.fusion, leaves, 2000, -1);
  ASSERT_GE(f.fusion.treetops.size(), 4u);
  for (std::size_t t = 0; t < f.fusion.treetops.size(); ++t) {
    const auto& treetop = f.fusion.treetops[t];
    ASSERT_EQ(treetop.levelCellCounts.size(), std::size_t(treetop.maxLevel - treetop.startLevel + 1));
    for (int level = treetop.startLevel; level <= treetop.maxLevel; ++level) {
      SCOPED_TRACE(testing::Message() << "treetop " << t << " level " << level);
      std::set<MortonCode> cut;
      std::size_t kept = 0;
      for (std::uint64_t n = treetop.firstNode; n < treetop.endNode; ++n) {
        kept += leaves[n].level <= level;
        cut.insert(leaves[n].level <= level ? leaves[n] : leaves[n].ancestor(std::uint8_t(level)));
      }
      const std::size_t k = std::size_t(treetop.maxLevel - level);
      EXPECT_EQ(treetop.levelCellCounts[k], cut.size());
      EXPECT_EQ(treetop.levelNodeCounts[k], kept);
      const auto voxels = level < treetop.maxLevel
                              ? f.fusion.loadTreetopVoxelsToLevel(treetop, std::uint8_t(level))
                              : f.fusion.loadTreetopVoxels(treetop);
      std::vector<MortonCode> got;
      for (const Voxel& v : voxels) got.push_back(v.key);
      EXPECT_EQ(got, std::vector<MortonCode>(cut.begin(), cut.end()));
    }
  }
  auto& deep = f.fusion.treetops.front();
  deep.startLevel = std::uint8_t(deep.maxLevel - 1);
  EXPECT_EQ(message([&] { f.fusion.loadTreetopVoxelsToLevel(deep, std::uint8_t(deep.maxLevel - 2)); }),
            "cannot load prunned for less than ctf start level");
}

// A node file shorter than a treetop's record range is refused by both loaders and the reordering.
TEST(PartLoadingTest, ShortNodeFilesAreRefused) {
  FusionInFolder f;
  prepareTreetops(f.fusion, uniformLeaves(2), 8, -1);
  const auto last = f.fusion.treetops.back();
  std::filesystem::resize_file(f.fusion.nodes_path, std::filesystem::file_size(f.fusion.nodes_path) - 17);
  std::filesystem::resize_file(f.fusion.sorted_nodes_path, 63 * 17 - 5);
  const std::string text = "Could not read nodes from file";
  EXPECT_EQ(message([&] { f.fusion.loadTreetopVoxels(last); }), text);
  EXPECT_EQ(message([&] { f.fusion.loadTreetopVoxelsToLevel(last, 2); }), text);
  auto treetops = f.fusion.treetops;
  EXPECT_EQ(message([&] { reorderNodesByLevel(f.fusion.nodes_path, f.folder + "/sorted.bin", treetops); }), text);
  EXPECT_EQ(f.fusion.loadTreetopVoxels(f.fusion.treetops.front()).size(), 8u) << "earlier treetops still load";
}

}  // namespace
