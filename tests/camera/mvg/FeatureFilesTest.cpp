#include "camera/mvg/features/FeatureFiles.h"
#include "camera/mvg/features/ScalarRegions.h"

#include "tests/common/TestHelpers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

using mvg::features::SIFT_Regions;
using mvg::features::SIOPointFeature;
using korvenda::test::TempDir;

namespace {

SIFT_Regions randomRegions(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1e4f, 1e4f);
    SIFT_Regions regions;
    for (std::size_t i = 0; i < n; ++i) {
        regions.Features().emplace_back(value(random), value(random), value(random), value(random));
        mvg::features::SiftDescriptor d;
        for (auto &b : d)
            b = static_cast<unsigned char>(random());
        regions.Descriptors().push_back(d);
    }
    return regions;
}

void writeBytes(const QString &path, const std::vector<char> &bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<char> withCount(std::uint64_t count, std::size_t bodyBytes)
{
    std::vector<char> bytes(8 + bodyBytes, 0);
    std::memcpy(bytes.data(), &count, 8);
    return bytes;
}

} // namespace

TEST(FeatureFiles, SizesAndBitExactRoundTrip)
{
    TempDir dir;
    for (std::size_t n : {0u, 1u, 257u}) {
        const SIFT_Regions regions = randomRegions(n, unsigned(n));
        const std::string feat = dir.filePath("a.feat").toStdString();
        const std::string desc = dir.filePath("a.desc").toStdString();
        ASSERT_TRUE(regions.Save(feat, desc));
        EXPECT_EQ(QFileInfo(QString::fromStdString(feat)).size(), qint64(8 + 16 * n));
        EXPECT_EQ(QFileInfo(QString::fromStdString(desc)).size(), qint64(8 + 128 * n));

        SIFT_Regions loaded;
        ASSERT_TRUE(loaded.Load(feat, desc));
        ASSERT_EQ(loaded.RegionCount(), n);
        EXPECT_EQ(std::memcmp(loaded.Features().data(), regions.Features().data(), 16 * n), 0);
        EXPECT_EQ(loaded.Descriptors(), regions.Descriptors());
    }
}

TEST(FeatureFiles, SavingOverALongerFileLeavesNoTail)
{
    TempDir dir;
    const std::string feat = dir.filePath("b.feat").toStdString();
    const std::string desc = dir.filePath("b.desc").toStdString();
    ASSERT_TRUE(randomRegions(50, 1).Save(feat, desc));
    ASSERT_TRUE(randomRegions(3, 2).Save(feat, desc));
    EXPECT_EQ(QFileInfo(QString::fromStdString(feat)).size(), 8 + 16 * 3);
    SIFT_Regions loaded;
    EXPECT_TRUE(loaded.Load(feat, desc));
    EXPECT_EQ(loaded.RegionCount(), 3u);
}

TEST(FeatureFiles, DamagedPairsAreRefusedWithoutAllocating)
{
    TempDir dir;
    const QString feat = dir.filePath("c.feat");
    const QString desc = dir.filePath("c.desc");
    struct Case
    {
        const char *name;
        std::vector<char> feat;
        std::vector<char> desc;
    };
    const Case cases[] = {
        {"empty feature file", {}, withCount(0, 0)},
        {"count cut short", std::vector<char>(5, 0), withCount(0, 0)},
        {"feature file truncated", withCount(3, 16 * 2 + 7), withCount(3, 128 * 3)},
        {"feature file with tail", withCount(1, 16 + 1), withCount(1, 128)},
        {"descriptor file truncated", withCount(2, 32), withCount(2, 128 + 64)},
        {"counts differ", withCount(2, 32), withCount(1, 128)},
        {"huge feature count", withCount(std::uint64_t(1) << 62, 32), withCount(2, 256)},
        {"huge descriptor count", withCount(2, 32), withCount(~std::uint64_t(0), 256)},
        {"count overflowing the size product", withCount((~std::uint64_t(0)) / 16 + 2, 16), withCount(1, 128)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(feat, c.feat);
        writeBytes(desc, c.desc);
        SIFT_Regions loaded;
        EXPECT_FALSE(loaded.Load(feat.toStdString(), desc.toStdString()));
        EXPECT_EQ(loaded.RegionCount(), 0u);
        EXPECT_TRUE(loaded.Descriptors().empty());
    }
}

TEST(FeatureFiles, MissingHalfFailsAndErrorNamesTheFile)
{
    TempDir dir;
    const std::string feat = dir.filePath("d.feat").toStdString();
    const std::string desc = dir.filePath("d.desc").toStdString();
    ASSERT_TRUE(randomRegions(4, 3).Save(feat, desc));
    std::remove(desc.c_str());
    SIFT_Regions loaded;
    EXPECT_FALSE(loaded.Load(feat, desc));
    EXPECT_TRUE(loaded.LoadFeatures(feat));
    EXPECT_EQ(loaded.Features().size(), 4u);

    writeBytes(QString::fromStdString(feat), withCount(9, 16));
    std::vector<SIOPointFeature> features;
    std::string error;
    EXPECT_FALSE(mvg::features::readFeatureFile(feat, features, &error));
    EXPECT_NE(error.find("d.feat"), std::string::npos) << error;
    EXPECT_NE(error.find("count 9"), std::string::npos) << error;
}

TEST(FeatureFiles, UnwritableFolderFailsTheSave)
{
    EXPECT_FALSE(randomRegions(2, 4).Save("/nonexistent-folder/x.feat", "/nonexistent-folder/x.desc"));
}
