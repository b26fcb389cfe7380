#include "core/FileHandle.h"
#include "core/LocaleGuard.h"
#include "core/NumericHelpers.h"
#include "core/WorldFile.h"

#include "tests/common/TestHelpers.h"
#include "tests/core/CommaLocale.h"

#include <QDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <utility>

namespace {

using korvenda::test::readFile;
using korvenda::test::TempDir;

std::string formatted(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// Puts the numeric C locale back to "C" when the test ends, whatever happens.
struct NumericLocaleReset
{
    ~NumericLocaleReset() { std::setlocale(LC_ALL, "C"); }
};

const QByteArray kNorthUpWorldFile = "0.0500000000\n0.0000000000\n0.0000000000\n-0.0500000000\n"
                                     "500000.5000000000\n5100000.2500000000";

} // namespace

TEST(WorldFile, KnownAnswerNorthUp)
{
    TempDir dir;
    const QString path = dir.filePath("ortho.jgw");
    ASSERT_TRUE(writeWorldFile(path, {0.05, -0.05, 0.0, 0.0, 500000.5, 5100000.25}));
    EXPECT_EQ(readFile(path), kNorthUpWorldFile);
}

TEST(WorldFile, RotationTermsGoToLinesTwoAndThree)
{
    TempDir dir;
    const QString path = dir.filePath("r.tfw");
    // g2 is x per row (line 3), g3 y per column (line 2).
    ASSERT_TRUE(writeWorldFile(path, {1.0, -1.0, 0.25, -0.125, 10.0, 20.0}));
    EXPECT_EQ(readFile(path), QByteArray("1.0000000000\n-0.1250000000\n0.2500000000\n-1.0000000000\n"
                                         "10.0000000000\n20.0000000000"));
}

TEST(WorldFile, ReplacesAnExistingFile)
{
    TempDir dir;
    const QString path = dir.filePath("ortho.pgw");
    ASSERT_TRUE(writeWorldFile(path, {9, 9, 9, 9, 9, 9}));
    ASSERT_TRUE(writeWorldFile(path, {0.05, -0.05, 0.0, 0.0, 500000.5, 5100000.25}));
    EXPECT_EQ(readFile(path), kNorthUpWorldFile);
}

TEST(WorldFile, UnwritablePathIsAReportedFailure)
{
    TempDir dir;
    EXPECT_FALSE(writeWorldFile(dir.filePath("missing/ortho.jgw"), {1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(writeWorldFile(dir.path(), {1, 1, 0, 0, 0, 0})); // a folder
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(WorldFile, DecimalPointDoesNotFollowTheProcessLocale)
{
    KORVENDA_COMMA_LOCALE_OR_SKIP(locale);
    NumericLocaleReset reset;
    ASSERT_TRUE(std::setlocale(LC_ALL, locale.c_str()));
    TempDir dir;
    const QString path = dir.filePath("ortho.jgw");
    ASSERT_TRUE(writeWorldFile(path, {0.05, -0.05, 0.0, 0.0, 500000.5, 5100000.25}));
    EXPECT_EQ(readFile(path), kNorthUpWorldFile);
}

TEST(FileHandle, MissingFileGivesAnEmptyHandle)
{
    TempDir dir;
    FileHandle handle = openFile(dir.filePath("missing.bin"), "rb");
    EXPECT_FALSE(handle.isOpen());
    EXPECT_EQ(handle.get(), nullptr);
    handle.close();
    EXPECT_FALSE(handle.isOpen());
}

TEST(FileHandle, WritesThroughUtf8PathAndMovesOwnership)
{
    TempDir dir;
    const QString path = dir.filePath(QString::fromUtf8("Höhe.bin"));
    {
        FileHandle handle = openFile(path, "wb");
        ASSERT_TRUE(handle.isOpen());
        FileHandle moved(std::move(handle));
        EXPECT_FALSE(handle.isOpen());
        ASSERT_TRUE(moved.isOpen());
        EXPECT_EQ(std::fwrite("abc", 1, 3, moved.get()), 3u);
        FileHandle assigned;
        assigned = std::move(moved);
        EXPECT_FALSE(moved.isOpen());
        EXPECT_TRUE(assigned.isOpen());
    } // closed (and flushed) here
    EXPECT_EQ(readFile(path), QByteArray("abc"));

    FileHandle reader = openFile(path, "rb");
    ASSERT_TRUE(reader.isOpen());
    char buffer[4] = {};
    EXPECT_EQ(std::fread(buffer, 1, 3, reader.get()), 3u);
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    reader.close();
}

TEST(LocaleGuard, SwitchesToCAndRestoresTheCommaLocale)
{
    KORVENDA_COMMA_LOCALE_OR_SKIP(locale);
    NumericLocaleReset reset;
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, locale.c_str()));
    ASSERT_EQ(formatted(1.5), "1,5");
    {
        LocaleGuard guard(LC_NUMERIC, "C");
        EXPECT_EQ(formatted(1.5), "1.5");
    }
    EXPECT_EQ(formatted(1.5), "1,5");
    {
        LocaleGuard guard(LC_ALL, "C");
        EXPECT_EQ(formatted(1.5), "1.5");
    }
    EXPECT_EQ(formatted(1.5), "1,5");
}

TEST(LocaleGuard, UnknownLocaleLeavesTheCategoryUnchanged)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    {
        LocaleGuard guard(LC_NUMERIC, "xx_NOWHERE.UTF-8");
        EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
    }
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
}

TEST(NumericHelpers, AnglesConvertWithoutSnapping)
{
    EXPECT_EQ(degreesToRadians(180.0), 3.141592653589793);
    EXPECT_EQ(radiansToDegrees(degreesToRadians(180.0)), 180.0);
    EXPECT_EQ(radiansToDegrees(degreesToRadians(30.0)), 29.999999999999996);
}

TEST(NumericHelpers, LinearIndexBothOrders)
{
    EXPECT_EQ(linearIndex(2, 3, 10, 7, true), 32u);
    EXPECT_EQ(linearIndex(2, 3, 10, 7, false), 17u);
    static_assert(linearIndex(0, 0, 1, 1, true) == 0u);
}
