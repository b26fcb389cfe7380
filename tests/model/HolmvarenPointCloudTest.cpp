#include "model/HolmvarenPointCloud.h"
#include "tests/model/CloudTestSupport.h"

#include <numeric>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

using korvenda::test::ChangeRecorder;
using korvenda::test::makePoint;

namespace {

using IndexList = HolmvarenCloud::IndexList;

std::shared_ptr<IndexList> indexList(std::vector<std::size_t> values)
{
    return std::make_shared<IndexList>(std::move(values));
}

// n points at x = i with every attribute derived from i.
HolmvarenPointCloud::Ptr makeAttributedCloud(int n, float offset = 0.0f)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    for (int i = 0; i < n; ++i) {
        cloud->addPoint(makePoint(offset + float(i)), false);
        cloud->intensities().push_back(std::uint16_t(offset + float(i)));
        cloud->gpsTimes().push_back(double(offset + float(i)) * 0.5);
        cloud->returns().push_back(std::uint8_t(offset + float(i)));
    }
    cloud->resetHistory();
    return cloud;
}

// Every attribute in use still belongs to the point it was made for.
void expectAttributesAligned(const HolmvarenPointCloud &cloud)
{
    ASSERT_TRUE(cloud.hasIntensities());
    ASSERT_TRUE(cloud.hasGpsTimes());
    ASSERT_TRUE(cloud.hasReturns());
    for (std::size_t i = 0; i < cloud.storedCount(); ++i) {
        const float x = cloud.point(i).x;
        ASSERT_EQ(cloud.intensities()[i], std::uint16_t(x)) << i;
        ASSERT_EQ(cloud.gpsTimes()[i], double(x) * 0.5) << i;
        ASSERT_EQ(cloud.returns()[i], std::uint8_t(x)) << i;
    }
}

} // namespace

TEST(HolmvarenPointCloudTest, AttributesFollowRemovalUndoAndRedo)
{
    auto cloud = makeAttributedCloud(200);
    std::mt19937 random(99);
    for (int step = 0; step < 5; ++step) {
        auto kept = std::make_shared<IndexList>();
        for (std::size_t i = 0; i < cloud->size(); ++i) {
            if (random() % 3 != 0)
                kept->push_back(i);
        }
        cloud->removePoints(kept);
        expectAttributesAligned(*cloud);
    }
    while (cloud->undo())
        expectAttributesAligned(*cloud);
    cloud->redo();
    cloud->removePoints(indexList({2, 0}));
    expectAttributesAligned(*cloud);
    EXPECT_EQ(cloud->size(), 2u);
}

TEST(HolmvarenPointCloudTest, AttributesSurviveTheHistoryLimit)
{
    auto cloud = makeAttributedCloud(300);
    for (int step = 0; step < 270; ++step) {
        auto kept = std::make_shared<IndexList>(cloud->size() - 1);
        std::iota(kept->begin(), kept->end(), std::size_t(0));
        cloud->removePoints(kept);
    }
    EXPECT_EQ(cloud->storedCount(), 285u);
    expectAttributesAligned(*cloud);
}

TEST(HolmvarenPointCloudTest, EmptyCloudHasEveryAttribute)
{
    HolmvarenPointCloud cloud;
    EXPECT_TRUE(cloud.hasIntensities());
    EXPECT_TRUE(cloud.hasGpsTimes());
    EXPECT_TRUE(cloud.hasReturns());
    EXPECT_FALSE(cloud.gpsTimeRange().has_value());
    cloud.addPoint(makePoint(1), true);
    EXPECT_FALSE(cloud.hasIntensities());
}

TEST(HolmvarenPointCloudTest, GpsTimeRangeCoversRemovedPoints)
{
    auto cloud = makeAttributedCloud(10);
    cloud->removePoints(indexList({3, 4}));
    const auto range = cloud->gpsTimeRange();
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->first, 0.0);
    EXPECT_EQ(range->second, 4.5);
}

TEST(HolmvarenPointCloudTest, CompactTrimsAttributes)
{
    auto cloud = makeAttributedCloud(10);
    cloud->removePoints(indexList({1, 3, 5}));
    ChangeRecorder recorder(*cloud);
    cloud->compact();
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
    EXPECT_EQ(cloud->storedCount(), 3u);
    EXPECT_EQ(cloud->intensities().size(), 3u);
    EXPECT_EQ(cloud->gpsTimes().capacity(), 3u);
    EXPECT_EQ(cloud->history().size(), 1);
    expectAttributesAligned(*cloud);
}

TEST(HolmvarenPointCloudTest, ClearLeavesOldAttributesOutOfUse)
{
    auto cloud = makeAttributedCloud(5);
    cloud->clear();
    cloud->addPoint(makePoint(1), true);
    EXPECT_FALSE(cloud->hasIntensities());
    EXPECT_FALSE(cloud->hasGpsTimes());
    EXPECT_FALSE(cloud->hasReturns());
}

TEST(HolmvarenPointCloudTest, AppendKeepsAttributesBothCloudsHave)
{
    auto target = std::make_shared<HolmvarenPointCloud>();
    auto withAll = makeAttributedCloud(3, 10.0f);
    withAll->setGpsTimeRelative(true);
    target->append(withAll, false);
    EXPECT_EQ(target->storedCount(), 3u);
    expectAttributesAligned(*target);
    EXPECT_TRUE(target->isGpsTimeRelative());

    auto noGps = makeAttributedCloud(2, 20.0f);
    noGps->gpsTimes().clear();
    target->append(noGps, false);
    EXPECT_TRUE(target->hasIntensities());
    EXPECT_FALSE(target->hasGpsTimes());
    EXPECT_TRUE(target->gpsTimes().empty());
    EXPECT_EQ(target->intensities()[4], 21);
}

TEST(HolmvarenPointCloudTest, AppendShiftsPointsInDoublePrecision)
{
    auto far = std::make_shared<HolmvarenPointCloud>();
    far->addPoint(makePoint(1.5f, 2.5f, 3.5f), true);
    far->transform(HolmvarenCloud::Matrix34d::Identity(), Origin{500000.0, 5000000.0, 0.0});
    far->point(0) = makePoint(1.5f, 2.5f, 3.5f);
    auto near = std::make_shared<HolmvarenPointCloud>();
    near->addPoint(makePoint(0), true);
    near->transform(HolmvarenCloud::Matrix34d::Identity(), Origin{500010.0, 5000020.0, 1.0});
    near->append(far, false);
    EXPECT_EQ(near->origin(), (Origin{500010.0, 5000020.0, 1.0}));
    EXPECT_EQ(near->point(1).x, -8.5f);
    EXPECT_EQ(near->point(1).y, -17.5f);
    EXPECT_EQ(near->point(1).z, 2.5f);

    auto empty = std::make_shared<HolmvarenPointCloud>();
    empty->append(far, false, indexList({0, 0}));
    EXPECT_EQ(empty->origin(), far->origin());
    EXPECT_EQ(empty->size(), 2u);
    EXPECT_EQ(empty->point(1).x, 1.5f);
}

TEST(HolmvarenPointCloudTest, MergeNamesClassesAttributesAndNormals)
{
    EXPECT_THROW(
        {
            try {
                HolmvarenPointCloud::merge({});
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Error merging PointClouds");
                throw;
            }
        },
        std::runtime_error);

    auto a = makeAttributedCloud(2);
    a->name = "A";
    a->setHasNormals(true);
    a->pointClasses()[2] = HolmvarenPointCloud::PointClass{false, "Ground"};
    auto b = makeAttributedCloud(2, 5.0f);
    b->name = "B";
    b->setGpsTimeRelative(true);
    b->pointClasses()[2] = HolmvarenPointCloud::PointClass{true, "Other"};
    b->pointClasses()[6] = HolmvarenPointCloud::PointClass{true, "Building"};
    auto c = makeAttributedCloud(1, 9.0f);
    c->name = "C";
    c->setHasNormals(true);

    const auto merged = HolmvarenPointCloud::merge({a, b, c});
    EXPECT_EQ(merged->name, "A + B + C");
    EXPECT_EQ(merged->size(), 5u);
    EXPECT_FALSE(merged->hasNormals());
    EXPECT_TRUE(merged->hasIntensities());
    EXPECT_FALSE(merged->hasGpsTimes());
    EXPECT_EQ(merged->pointClasses().at(2).name, "Ground");
    EXPECT_FALSE(merged->pointClasses().at(2).visible);
    EXPECT_EQ(merged->pointClasses().at(6).name, "Building");

    auto blank = std::make_shared<HolmvarenPointCloud>();
    blank->name = " ";
    EXPECT_EQ(HolmvarenPointCloud::merge({a, blank})->name, "A ");
}

TEST(HolmvarenPointCloudTest, FromIndicesCopiesInListOrder)
{
    auto source = makeAttributedCloud(6);
    source->point(4).setCode(3);
    source->setHasNormals(true);
    source->setGpsTimeRelative(true);
    source->transform(HolmvarenCloud::Matrix34d::Identity(), Origin{1.0, 2.0, 3.0});
    for (std::size_t i = 0; i < 6; ++i)
        source->point(i).x = float(i);
    source->removePoints(indexList({0, 1, 2}));

    // Removed points are stored points too.
    const auto cloud = HolmvarenPointCloud::fromIndices(*source, {5, 4, 1});
    EXPECT_EQ(cloud->size(), 3u);
    EXPECT_EQ(cloud->point(0).x, 5.0f);
    EXPECT_EQ(cloud->point(1).x, 4.0f);
    EXPECT_EQ(cloud->point(1).code(), 3);
    EXPECT_EQ(cloud->point(0).historyStep(), 0);
    expectAttributesAligned(*cloud);
    EXPECT_EQ(cloud->origin(), source->origin());
    EXPECT_TRUE(cloud->hasNormals());
    EXPECT_TRUE(cloud->isGpsTimeRelative());
    EXPECT_EQ(cloud->pointClasses().size(), 2u);
    EXPECT_TRUE(cloud->name.isEmpty());

    EXPECT_THROW(HolmvarenPointCloud::fromIndices(*source, {1, 6}), std::out_of_range);
}

TEST(HolmvarenPointCloudTest, IndicesInBoxAreStrict)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    for (int i = 0; i < 5; ++i)
        cloud->addPoint(makePoint(float(i), 0.0f, 0.0f), false);
    cloud->resetHistory();
    cloud->transform(HolmvarenCloud::Matrix34d::Identity(), Origin{100.0, 0.0, 0.0});
    // Local x is now i - 100; project x is i.
    const auto inside = cloud->indicesInBox(Eigen::Vector3d(1.0, -1.0, -1.0), Eigen::Vector3d(3.5, 1.0, 1.0));
    EXPECT_EQ(*inside, IndexList({2, 3}));
}

TEST(HolmvarenPointCloudTest, SelectionRemovalSparesHiddenClasses)
{
    HolmvarenPointCloud cloud;
    for (int i = 0; i < 6; ++i) {
        PointXYZRGBL p = makePoint(float(i));
        p.setCode(i < 3 ? 1 : 2);
        p.setSelected(i % 2 == 0);
        cloud.addPoint(p, false);
    }
    cloud.resetHistory();
    cloud.updatePointClasses();
    cloud.pointClasses()[2].visible = false;

    ChangeRecorder recorder(cloud);
    cloud.removePointsBySelection(true);
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
    EXPECT_EQ(cloud.size(), 4u);
    for (std::size_t i = 0; i < cloud.size(); ++i)
        EXPECT_FALSE(cloud.point(i).code() == 1 && cloud.point(i).isSelected());

    cloud.clearSelection();
    EXPECT_EQ(recorder.changes.back(), 0x01);
    bool hiddenSelected = false;
    for (std::size_t i = 0; i < cloud.size(); ++i)
        hiddenSelected = hiddenSelected || (cloud.point(i).code() == 2 && cloud.point(i).isSelected());
    EXPECT_TRUE(hiddenSelected);

    cloud.pointClasses()[1].visible = false;
    recorder.changes.clear();
    cloud.removePointsBySelection(true);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(cloud.size(), 4u);
}
