#include "core/FileBytes.h"

#include "core/Approximator.h"
#include "tests/common/TestHelpers.h"
#include "tests/core/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>

namespace {

using korvenda::test::readFile;
using korvenda::test::TempDir;
using korvenda::test::writeFile;

std::vector<unsigned char> pattern(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    return bytes;
}

// Stops the run at the first report of the proxy's stepper, which is made of
// one unit so that the first chunk completes it and reports unthrottled.
void stopAtFirstReport(Approximator::Run &run, QObject &context)
{
    run.root().asStepper(1);
    QObject::connect(&run.root(), &Approximator::Base::progressChanged, &context,
                     [&run] { run.control().stop(); }, Qt::DirectConnection);
}

} // namespace

TEST(FileBytes, ChunkSizeIsOneMebibyteOrAHundredth)
{
    EXPECT_EQ(fileReadChunkSize(0), 1048576);
    EXPECT_EQ(fileReadChunkSize(5 * 1048576), 1048576);
    EXPECT_EQ(fileReadChunkSize(104857699), 1048576);
    EXPECT_EQ(fileReadChunkSize(104857700), 1048577);
    EXPECT_EQ(fileReadChunkSize(300000000), 3000000);
}

TEST(FileBytes, RoundTripWithProgress)
{
    TempDir dir;
    const QString path = dir.filePath("five.bin");
    const auto data = pattern(5 * 1048576 + 17);
    {
        Approximator::Run run;
        ASSERT_TRUE(writeFileBytes(path, data.data(), data.size(), run.root()));
        EXPECT_EQ(run.root().asStepper(0)->done(), data.size());
    }
    Approximator::Run run;
    std::vector<unsigned char> read;
    ASSERT_TRUE(readFileBytesWithProgress(path, read, &run.root()));
    EXPECT_EQ(read, data);
    EXPECT_EQ(run.root().asStepper(0)->done(), data.size());
    EXPECT_EQ(run.root().asStepper(0)->total(), data.size());

    std::vector<unsigned char> plain;
    ASSERT_TRUE(readFileBytes(path, plain));
    EXPECT_EQ(plain, data);
}

TEST(FileBytes, EmptyFileReadsEmptyWithStepperOfTotalZero)
{
    TempDir dir;
    const QString path = dir.filePath("empty.bin");
    {
        Approximator::Run run;
        ASSERT_TRUE(writeFileBytes(path, nullptr, 0, run.root()));
    }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);

    Approximator::Run run;
    std::vector<unsigned char> read{1, 2, 3};
    ASSERT_TRUE(readFileBytesWithProgress(path, read, &run.root()));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(run.root().asStepper(5)->total(), 0u);
}

TEST(FileBytes, MissingOrDirectoryPathFailsAndLeavesVectorUntouched)
{
    TempDir dir;
    korvenda::test::MessageCapture capture;
    for (const QString &path : {dir.filePath("missing.bin"), dir.path()}) {
        std::vector<unsigned char> read{9, 8};
        EXPECT_FALSE(readFileBytes(path, read)) << path.toStdString();
        EXPECT_EQ(read, (std::vector<unsigned char>{9, 8}));
    }
    ASSERT_FALSE(capture.lines().isEmpty());
    EXPECT_TRUE(capture.lines().first().startsWith("error opening file:"));
}

TEST(FileBytes, UnreadableFileFails)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not stop reading";
    TempDir dir;
    const QString path = dir.filePath("locked.bin");
    writeFile(path, "secret");
    QFile::setPermissions(path, QFileDevice::Permissions());
    std::vector<unsigned char> read;
    EXPECT_FALSE(readFileBytes(path, read));
}

TEST(FileBytes, ProxyTurnedIntoAMainIsRefused)
{
    TempDir dir;
    const QString path = dir.filePath("x.bin");
    writeFile(path, "abc");
    Approximator::Run run;
    run.root().asMain(1);
    std::vector<unsigned char> read;
    EXPECT_THROW(readFileBytesWithProgress(path, read, &run.root()), std::runtime_error);
    EXPECT_THROW(writeFileBytes(dir.filePath("y.bin"), "abc", 3, run.root()), std::runtime_error);
    EXPECT_FALSE(QFile::exists(dir.filePath("y.bin")));
}

TEST(FileBytes, StopDuringReadThrowsAtTheNextChunk)
{
    TempDir dir;
    const QString path = dir.filePath("big.bin");
    const auto data = pattern(3 * 1048576);
    {
        Approximator::Run run;
        ASSERT_TRUE(writeFileBytes(path, data.data(), data.size(), run.root()));
    }
    Approximator::Run run;
    QObject context;
    stopAtFirstReport(run, context);
    std::vector<unsigned char> read;
    EXPECT_THROW(readFileBytesWithProgress(path, read, &run.root()), std::runtime_error);
}

TEST(FileBytes, StopDuringWriteLeavesTheOldFile)
{
    TempDir dir;
    const QString path = dir.filePath("keep.bin");
    writeFile(path, "old content");
    const auto data = pattern(3 * 1048576);

    Approximator::Run run;
    QObject context;
    stopAtFirstReport(run, context);
    try {
        writeFileBytes(path, data.data(), data.size(), run.root());
        ADD_FAILURE() << "the stop was not thrown";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Process stopped by user");
    }
    EXPECT_EQ(readFile(path), QByteArray("old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.bin"}); // no temporary left
}

TEST(FileBytes, StoppedRunWritesNothing)
{
    TempDir dir;
    const QString path = dir.filePath("never.bin");
    Approximator::Run run;
    run.control().stop();
    EXPECT_THROW(writeFileBytes(path, "abc", 3, run.root()), std::runtime_error);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FileBytes, WriteIntoMissingFolderFailsAndCreatesNothing)
{
    TempDir dir;
    Approximator::Run run;
    EXPECT_FALSE(writeFileBytes(dir.filePath("no/such/folder/x.bin"), "abc", 3, run.root()));
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
    EXPECT_FALSE(writeFileBytes(dir.path(), "abc", 3, run.root())); // a folder
}

TEST(FileBytes, WriteReplacesAnExistingFile)
{
    TempDir dir;
    const QString path = dir.filePath("replace.bin");
    writeFile(path, "a much longer old content");
    Approximator::Run run;
    ASSERT_TRUE(writeFileBytes(path, "new", 3, run.root()));
    EXPECT_EQ(readFile(path), QByteArray("new"));
}
