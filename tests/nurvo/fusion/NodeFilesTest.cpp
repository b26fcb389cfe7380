// Node records, node files and their k-way merge.
#include "nurvo/fusion/NodeMerge.h"

#include "nurvo/IOError.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Node = std::tuple<MortonCode, float, std::uint32_t>;

MortonCode key(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level) {
  return MortonCode::fromCoordinates(x, y, z, level);
}

void writeNodes(const std::string& path, const std::vector<Node>& nodes) {
  NodeFileWriter<FullNodeRecord> out(path);
  for (const Node& n : nodes) out.put(FullNodeRecord(std::get<0>(n), ScaleData{std::get<1>(n), std::get<2>(n)}));
  ASSERT_TRUE(out.finish());
}

std::vector<Node> readFull(const std::string& path) {
  std::vector<Node> nodes;
  NodeFileReader<FullNodeRecord> in(path);
  FullNodeRecord r;
  while (in.next(r)) nodes.emplace_back(r.key, r.value.scale, r.value.count);
  return nodes;
}

std::vector<std::pair<MortonCode, float>> readCompact(const std::string& path) {
  std::vector<std::pair<MortonCode, float>> nodes;
  NodeFileReader<CompactNodeRecord> in(path);
  CompactNodeRecord r;
  while (in.next(r)) nodes.emplace_back(r.key, r.value);
  return nodes;
}

void noop() {}

TEST(NodeFilesTest, GoldenRecordBytes) {
  MortonCode k;
  k.bits[0] = 0x11223344;
  k.bits[1] = 0x55667788;
  k.bits[2] = 0x99AABBCC;
  k.level = 32;
  std::ostringstream full, compact;
  FullNodeRecord(k, ScaleData{1.5f, 7}).write(full);
  CompactNodeRecord(k, ScaleData{1.5f, 7}).write(compact);
  const std::string head("\x44\x33\x22\x11\x88\x77\x66\x55\xCC\xBB\xAA\x99\x20\x00\x00\xC0\x3F", 17);
  EXPECT_EQ(full.str(), std::string(head + std::string("\x07\x00\x00\x00", 4)));
  EXPECT_EQ(compact.str(), head);
  FullNodeRecord back;
  std::istringstream in(full.str());
  ASSERT_TRUE(back.read(in));
  EXPECT_EQ(back.key, k);
  EXPECT_EQ(back.value, (ScaleData{1.5f, 7}));
}

class NodeMergeTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  std::vector<std::string> writeInputs(const std::vector<std::vector<Node>>& inputs) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      files.push_back(path("in_" + std::to_string(i) + ".bin"));
      writeNodes(files.back(), inputs[i]);
    }
    return files;
  }
  korvenda::test::TempDir dir;
};

TEST_F(NodeMergeTest, MergeTable) {
  const MortonCode a = key(1, 0, 0, 2), parent = key(0, 0, 0, 1), child = key(1, 1, 0, 2), other = key(3, 3, 3, 2);
  struct Case {
    const char* what;
    std::vector<std::vector<Node>> inputs;
    std::vector<Node> expected;
  };
  const Case cases[] = {
      {"a key twice in one file: weighted scale, summed count", {{{a, 1.f, 1}, {a, 4.f, 3}}}, {{a, 3.25f, 4}}},
      {"parent then child: the child", {{{parent, 1.f, 1}, {child, 2.f, 1}}}, {{child, 2.f, 1}}},
      {"the same key in two files", {{{a, 1.f, 1}}, {{a, 4.f, 3}}}, {{a, 3.25f, 4}}},
      {"a descendant in another file drops its ancestor",
       {{{parent, 1.f, 1}, {other, 5.f, 1}}, {{child, 2.f, 2}}},
       {{child, 2.f, 2}, {other, 5.f, 1}}},
      {"three files through the heap",
       {{{other, 5.f, 1}}, {{a, 1.f, 1}, {other, 1.f, 1}}, {{parent, 9.f, 1}, {child, 2.f, 1}}},
       {{a, 1.f, 1}, {child, 2.f, 1}, {other, 3.f, 2}}},
      {"three empty files", {{}, {}, {}}, {}},
  };
  for (const Case& c : cases) {
    for (const bool compact : {false, true}) {
      const std::vector<std::string> files = writeInputs(c.inputs);
      const std::string out = path("out.bin");
      testing::internal::CaptureStdout();
      if (compact)
        merge<CompactNodeRecord>(files, out, noop);
      else
        merge<FullNodeRecord>(files, out, noop);
      const std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_NE(printed.find("files: " + std::to_string(files.size()) + "\n\t - " + files[0] + "\n"), std::string::npos);
      EXPECT_NE(printed.find("k-way merging of partial octrees (" + out + ")\n"), std::string::npos);
      ASSERT_TRUE(std::filesystem::exists(out)) << c.what;
      if (compact) {
        std::vector<std::pair<MortonCode, float>> expected;
        for (const Node& n : c.expected) expected.emplace_back(std::get<0>(n), std::get<1>(n));
        EXPECT_EQ(readCompact(out), expected) << c.what;
        EXPECT_EQ(std::filesystem::file_size(out), 17 * expected.size());
      } else {
        EXPECT_EQ(readFull(out), c.expected) << c.what;
      }
      for (const std::string& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << c.what << ": inputs are consumed";
    }
  }
}

TEST_F(NodeMergeTest, RoundsOf400) {
  std::vector<std::vector<Node>> inputs;
  for (std::uint32_t i = 0; i < 401; ++i) inputs.push_back({{key(i % 16, i / 16, 0, 5), float(i), 1}});
  const std::vector<std::string> files = writeInputs(inputs);
  const std::string out = path("merged.bin");
  testing::internal::CaptureStdout();
  mergeNodeFiles<CompactNodeRecord>(files, out, noop);
  const std::string printed = testing::internal::GetCapturedStdout();
  for (const char* round : {"_0_0", "_0_1", "_1_0"})
    EXPECT_NE(printed.find("k-way merging of partial octrees (" + out + round + ")"), std::string::npos) << round;
  EXPECT_EQ(readCompact(out).size(), 401u);
  EXPECT_EQ(std::filesystem::file_size(out), 401u * 17);
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString())) {
    (void)entry;
    ++left;
  }
  EXPECT_EQ(left, 1u) << "only the output remains";
  // A small group size cuts the same inputs into more rounds with the same result.
  const std::vector<std::string> again = writeInputs(inputs);
  testing::internal::CaptureStdout();
  mergeNodeFiles<CompactNodeRecord>(again, path("small.bin"), noop, 3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(readCompact(path("small.bin")), readCompact(out));
  // No file: nothing written.
  mergeNodeFiles<FullNodeRecord>({}, path("none.bin"), noop);
  EXPECT_FALSE(std::filesystem::exists(path("none.bin")));
}

TEST_F(NodeMergeTest, MissingInputIsRefusedBeforeWriting) {
  std::vector<std::string> files = writeInputs({{{key(0, 0, 0, 1), 1.f, 1}}, {}, {}, {}, {}});
  std::filesystem::remove(files[1]);
  testing::internal::CaptureStdout();
  try {
    merge<FullNodeRecord>(files, path("out.bin"), noop);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "While merging, failed to open file nr. 2/5 (" + files[1] + ")");
  }
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
  EXPECT_TRUE(std::filesystem::exists(files[0]));
}

TEST_F(NodeMergeTest, CallbackPoints) {
  struct Case {
    std::uint32_t records;
    int calls;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{1001, 1}, Case{1002, 2}, Case{2002, 3}}) {
    std::vector<Node> nodes;
    for (std::uint32_t i = 0; i < c.records; ++i) nodes.emplace_back(key(i % 64, i / 64, 0, 6), 1.f, 1);
    const std::vector<std::string> files = writeInputs({nodes});
    int calls = 0;
    testing::internal::CaptureStdout();
    merge<FullNodeRecord>(files, path("out.bin"), [&] { ++calls; });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, c.calls) << c.records << " records";
  }
  const std::vector<std::string> files = writeInputs({{{key(0, 0, 0, 1), 1.f, 1}, {key(1, 0, 0, 1), 1.f, 1}}});
  testing::internal::CaptureStdout();
  EXPECT_THROW(merge<FullNodeRecord>(files, path("out.bin"), std::function<void()>()), std::bad_function_call);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::exists(files[0])) << "a stopped merge keeps its input";
  EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
}

TEST_F(NodeMergeTest, PartialLastRecordIsDropped) {
  const std::string file = path("partial.bin");
  writeNodes(file, {{key(0, 0, 0, 1), 1.f, 1}, {key(1, 0, 0, 1), 2.f, 1}});
  std::ofstream(file, std::ios::binary | std::ios::app) << std::string(10, '\x01');
  EXPECT_EQ(readFull(file).size(), 2u);
}

TEST_F(NodeMergeTest, CorruptRecordsAreRefused) {
  struct Case {
    const char* what;
    MortonCode bad;
    const char* message;
  };
  MortonCode deep;
  deep.level = 33;
  MortonCode stray;
  stray.level = 1;
  stray.bits[2] = 1;
  for (const Case& c : {Case{"level 33", deep, "has level 33"}, Case{"stray bits", stray, "has key bits below its level"}}) {
    const std::vector<std::string> files =
        writeInputs({{{key(0, 0, 0, 1), 1.f, 1}, {c.bad, 1.f, 1}}, {{key(1, 1, 1, 1), 1.f, 1}}});
    testing::internal::CaptureStdout();
    try {
      merge<FullNodeRecord>(files, path("out.bin"), noop);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const nurvo::IOError& e) {
      EXPECT_EQ(std::string(e.what()), "Corrupt node file " + files[0] + ": record 1 " + c.message);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::exists(files[0])) << c.what;
    EXPECT_TRUE(std::filesystem::exists(files[1])) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path("out.bin"))) << c.what;
  }
}

TEST_F(NodeMergeTest, WriteFailureKeepsTheInputs) {
  const std::vector<std::string> files = writeInputs({{{key(0, 0, 0, 1), 1.f, 1}}, {{key(1, 0, 0, 1), 1.f, 1}}});
  const std::string out = path("missing-folder/out.bin");
  testing::internal::CaptureStdout();
  try {
    merge<FullNodeRecord>(files, out, noop);
    ADD_FAILURE() << "no error";
  } catch (const nurvo::IOError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not write merged octree to file");
  }
  testing::internal::GetCapturedStdout();
  for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(f));
}

}  // namespace
