#include "io/base/DataFile.h"

#include "core/Approximator.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFileReader.h"
#include "io/base/DataOutput.h"
#include "io/base/FileStreams.h"

#include "ContainerTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

const avro::ValidSchema &schema()
{
    static const avro::ValidSchema s = avro::compileJsonSchemaFromString(kValuesSchema);
    return s;
}

// Writes the name and count doubles, calling hook after each million.
void encodeMany(avro::Encoder &e, size_t count, const std::function<void(size_t)> &hook = {})
{
    e.encodeString("many");
    e.arrayStart();
    e.setItemCount(count);
    for (size_t i = 0; i < count; ++i) {
        if (hook && i % 1000000 == 0)
            hook(i);
        e.startItem();
        e.encodeDouble(double(i));
    }
    e.arrayEnd();
}

class SaveSafetyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mPath = mDir.filePath("project.Kvp");
        HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(mPath, 0, nullptr), schema(),
                                     [](HolmvarenAvro::CachingEncoder &e) { encodeMany(e, 3); });
        mOld = readFile(mPath);
        ASSERT_FALSE(mOld.isEmpty());
    }

    // The old file is unchanged and no temporary file is left behind.
    void expectOldFileKept()
    {
        EXPECT_EQ(readFile(mPath), mOld);
        EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"project.Kvp"});
    }

    TempDir mDir;
    QString mPath;
    QByteArray mOld;
};

TEST_F(SaveSafetyTest, FailingCodecLeavesTheOldFile)
{
    // More than one 10 MiB transfer reaches the temporary file before the failure.
    EXPECT_THROW(HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(mPath, 0, nullptr), schema(),
                                              [](HolmvarenAvro::CachingEncoder &e) {
                                                  encodeMany(e, 2000000, [](size_t i) {
                                                      if (i > 0)
                                                          throw std::runtime_error("codec failed");
                                                  });
                                              }),
                 std::runtime_error);
    expectOldFileKept();
}

TEST_F(SaveSafetyTest, ExceptionsOfAnyTypeCancel)
{
    EXPECT_THROW(HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(mPath, 0, nullptr), schema(),
                                              [](HolmvarenAvro::CachingEncoder &e) {
                                                  e.encodeString("partial");
                                                  throw 42;
                                              }),
                 int);
    expectOldFileKept();
}

TEST_F(SaveSafetyTest, WriterDestroyedWithoutCommitCancels)
{
    {
        HolmvarenAvro::DataFileWriter writer(HolmvarenAvro::openFileOutputStream(mPath, 0, nullptr), schema());
        HolmvarenAvro::encodeNullOptional(*writer.encoder());
        encodeMany(*writer.encoder(), 10);
        EXPECT_TRUE(writer.isOpen());
    }
    expectOldFileKept();
}

TEST_F(SaveSafetyTest, StopDuringSaveRaisesStoppedAndKeepsTheOldFile)
{
    Approximator::Run run;
    const size_t count = 2000000; // 16 MB: the stop surfaces at the first 10 MiB transfer
    try {
        HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(mPath, count * 8, &run.root()), schema(),
                                     [&](HolmvarenAvro::CachingEncoder &e) {
                                         encodeMany(e, count, [&](size_t) { run.control().stop(); });
                                     });
        FAIL() << "the save was not stopped";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Process stopped by user");
    }
    expectOldFileKept();
}

TEST_F(SaveSafetyTest, CommitReplacesTheFileAndReportsProgress)
{
    Approximator::Run run;
    const size_t count = 1500000; // 12 MB: two transfers
    const uint64_t estimate = HolmvarenAvro::estimateDataFileSize(
        schema(), [&](HolmvarenAvro::CachingEncoder &e) { encodeMany(e, count); });
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(mPath, estimate, &run.root()), schema(),
                                 [&](HolmvarenAvro::CachingEncoder &e) { encodeMany(e, count); });
    const std::shared_ptr<Approximator::Stepper> stepper = run.root().asStepper(0);
    EXPECT_EQ(stepper->total(), estimate);
    EXPECT_EQ(stepper->done(), stepper->total());
    const QByteArray written = readFile(mPath);
    EXPECT_NE(written, mOld);
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"project.Kvp"});

    // Reading counts the bytes read against the file size.
    Approximator::Run readRun;
    size_t items = 0;
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(mPath, &readRun.root()), schema(),
                                [&](HolmvarenAvro::CachingDecoder &d) {
                                    d.decodeString();
                                    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext())
                                        for (size_t i = 0; i < n; ++i, ++items)
                                            EXPECT_EQ(d.decodeDouble(), double(items));
                                });
    EXPECT_EQ(items, count);
    const std::shared_ptr<Approximator::Stepper> reading = readRun.root().asStepper(0);
    EXPECT_EQ(reading->total(), uint64_t(written.size()));
    EXPECT_EQ(reading->done(), uint64_t(written.size()));
}

TEST(FileStreamsTest, OpenFailuresHaveTheirKeys)
{
    TempDir dir;
    EXPECT_EQ(trKeyOf([&] { HolmvarenAvro::openFileInputStream(dir.filePath("missing.Kvp"), nullptr); }),
              "file_non_existent");
    EXPECT_EQ(trKeyOf([&] { HolmvarenAvro::openFileOutputStream(dir.filePath("no/such/folder.Kvp"), 0, nullptr); }),
              "file_cannot_write");

    // An empty file ends at once; a skip past the buffer seeks.
    writeFile(dir.filePath("empty"), QByteArray());
    auto empty = HolmvarenAvro::openFileInputStream(dir.filePath("empty"), nullptr);
    const uint8_t *data;
    size_t len;
    EXPECT_FALSE(empty->next(&data, &len));

    writeFile(dir.filePath("bytes"), QByteArray("0123456789"));
    auto in = HolmvarenAvro::openFileInputStream(dir.filePath("bytes"), nullptr);
    ASSERT_TRUE(in->next(&data, &len));
    EXPECT_EQ(len, 10u);
    in->backup(8);
    in->skip(3);
    ASSERT_TRUE(in->next(&data, &len));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), len), "56789");
    EXPECT_EQ(in->byteCount(), 10u);
}

} // namespace
