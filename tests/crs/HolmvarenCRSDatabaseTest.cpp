#include "crs/HolmvarenCRSDatabase.h"

#include "crs/HolmvarenCRSArea.h"

#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using korvenda::test::TempDir;
using korvenda::test::writeFile;

namespace {

// A name no other test uses, so the process-wide finder cache stays apart.
std::string uniqueName(const char *stem)
{
    static int counter = 0;
    return std::string(stem) + "_" + std::to_string(++counter) + ".bin";
}

} // namespace

TEST(HolmvarenCRSDatabase, FinderPrefersEarlierDirectoryAndCaches)
{
    TempDir a;
    TempDir b;
    const std::string name = uniqueName("shared");
    writeFile(a.filePath(QString::fromStdString(name)), "a");
    writeFile(b.filePath(QString::fromStdString(name)), "b");
    HolmvarenCRS::Database::addSearchPath(a.path());
    HolmvarenCRS::Database::addSearchPath(b.path());
    const std::string found = HolmvarenCRS::Database::findDataFile(name.c_str());
    EXPECT_EQ(QString::fromStdString(found), QFileInfo(a.filePath(QString::fromStdString(name))).canonicalFilePath());
    // Once found, the path is kept even after the file is gone.
    QFile::remove(a.filePath(QString::fromStdString(name)));
    EXPECT_EQ(HolmvarenCRS::Database::findDataFile(name.c_str()), found);
}

TEST(HolmvarenCRSDatabase, FileAddedLaterIsFound)
{
    TempDir dir;
    HolmvarenCRS::Database::addSearchPath(dir.path());
    const std::string name = uniqueName("later");
    EXPECT_EQ(HolmvarenCRS::Database::findDataFile(name.c_str()), "");
    writeFile(dir.filePath(QString::fromStdString(name)), "x");
    EXPECT_FALSE(HolmvarenCRS::Database::findDataFile(name.c_str()).empty());
}

TEST(HolmvarenCRSDatabase, SearchPaths)
{
    TempDir dir;
    const QString missing = dir.filePath(QStringLiteral("not-yet"));
    const auto before = HolmvarenCRS::Database::searchPaths().size();
    HolmvarenCRS::Database::addSearchPath(missing);
    EXPECT_EQ(HolmvarenCRS::Database::searchPaths().size(), before);
    QDir().mkpath(missing);
    EXPECT_EQ(HolmvarenCRS::Database::searchPaths().size(), before);

    HolmvarenCRS::Database::addSearchPath(dir.path());
    HolmvarenCRS::Database::addSearchPath(dir.path());
    const auto paths = HolmvarenCRS::Database::searchPaths();
    ASSERT_EQ(paths.size(), before + 2);
    EXPECT_EQ(paths[before], paths[before + 1]);
}

TEST(HolmvarenCRSDatabase, OnlyPlainNamesAreJoined)
{
    TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    writeFile(dir.filePath(QStringLiteral("sub/inner.bin")), "x");
    HolmvarenCRS::Database::addSearchPath(dir.path());
    EXPECT_EQ(HolmvarenCRS::Database::findDataFile("sub/inner.bin"), "");
    EXPECT_EQ(HolmvarenCRS::Database::findDataFile("../etc/passwd"), "");
    EXPECT_EQ(HolmvarenCRS::Database::findDataFile(".."), "");
    EXPECT_EQ(HolmvarenCRS::Database::findDataFile("/etc/passwd"), "");
    EXPECT_EQ(HolmvarenCRS::Database::findDataFile(""), "");
    EXPECT_EQ(HolmvarenCRS::Database::findDataFile(nullptr), "");
}

TEST(HolmvarenCRSDatabase, ProjDatabaseIsFoundInSystemFolder)
{
    EXPECT_FALSE(HolmvarenCRS::Database::findDataFile("proj.db").empty());
}

TEST(HolmvarenCRSDatabase, ReloadKeepsExistingCrs)
{
    const HolmvarenCRS crs = HolmvarenCRS::fromAuthorityCode("EPSG", "32633");
    HolmvarenCRS::Database::reload();
    EXPECT_TRUE(crs.isValid());
    EXPECT_EQ(crs.name(), "WGS 84 / UTM zone 33N");
    EXPECT_EQ(HolmvarenCRS::fromAuthorityCode("EPSG", "4326").name(), "WGS 84");
}

TEST(HolmvarenCRSDatabase, CrsList)
{
    const auto entries = HolmvarenCRS::Database::crsList();
    ASSERT_GT(entries.size(), 1000u);
    std::set<QString> authorities;
    const HolmvarenCRS::Database::CrsEntry *wgs84 = nullptr;
    const HolmvarenCRS::Database::CrsEntry *mars = nullptr;
    for (const auto &entry : entries) {
        authorities.insert(entry.authority());
        if (entry.authority() == "EPSG" && entry.code() == "4326")
            wgs84 = &entry;
        if (entry.authority() == "IAU_2015" && entry.code() == "49902")
            mars = &entry;
    }
    EXPECT_TRUE(authorities.count("EPSG"));
    EXPECT_TRUE(authorities.count("ESRI"));
    EXPECT_TRUE(authorities.count("IGNF"));
    ASSERT_NE(wgs84, nullptr);
    EXPECT_EQ(wgs84->type(), HolmvarenCRS::Geographic2D);
    EXPECT_EQ(wgs84->name(), "WGS 84");
    EXPECT_EQ(wgs84->celestialBody(), "Earth");
    EXPECT_FALSE(wgs84->isDeprecated());
    EXPECT_TRUE(wgs84->area().isValid());
    EXPECT_EQ(wgs84->crs().code(), "4326");
    // A record of kind "other" (the database holds no engineering CRS).
    ASSERT_NE(mars, nullptr);
    EXPECT_EQ(mars->type(), HolmvarenCRS::Geodetic);
    EXPECT_EQ(mars->celestialBody(), "Mars");

    const HolmvarenCRS::Database::CrsEntry empty;
    EXPECT_TRUE(empty.name().isNull());
    EXPECT_EQ(empty.type(), HolmvarenCRS::Other);
    EXPECT_FALSE(empty.crs().isValid());
    EXPECT_FALSE(empty.area().isValid());
}
