#include "model/HolmvarenCloud.h"
#include "tests/model/CloudTestSupport.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

using korvenda::test::ChangeRecorder;
using korvenda::test::fillLine;
using korvenda::test::makePoint;
using korvenda::test::recordBytes;

namespace {

using History = HolmvarenCloud::History;
using Entry = HolmvarenCloud::HistoryEntry;

std::shared_ptr<HolmvarenCloud::IndexList> indexList(std::vector<std::size_t> values)
{
    return std::make_shared<HolmvarenCloud::IndexList>(std::move(values));
}

std::vector<float> liveXs(const HolmvarenCloud &cloud)
{
    std::vector<float> xs;
    for (const PointXYZRGBL *p = cloud.pointsBegin(); p != cloud.pointsEnd(); ++p)
        xs.push_back(p->x);
    return xs;
}

std::multiset<std::vector<unsigned char>> liveRecords(const HolmvarenCloud &cloud)
{
    std::multiset<std::vector<unsigned char>> records;
    for (const PointXYZRGBL *p = cloud.pointsBegin(); p != cloud.pointsEnd(); ++p)
        records.insert(recordBytes(*p));
    return records;
}

// The step byte of every stored point names the last state it is live in.
void expectStepBytesConsistent(const HolmvarenCloud &cloud)
{
    const History &history = cloud.history();
    for (int k = 0; k < history.size(); ++k) {
        const std::size_t live = std::size_t(history[k].first + history[k].second);
        const std::size_t next = k + 1 < history.size() ? std::size_t(history[k].first) : 0;
        for (std::size_t i = next; i < live; ++i)
            ASSERT_EQ(cloud.point(i).historyStep(), k) << "point " << i << " state " << k;
    }
}

} // namespace

TEST(HolmvarenCloudTest, NewCloudIsEmptyWithOneState)
{
    HolmvarenCloud cloud;
    EXPECT_EQ(cloud.size(), 0u);
    EXPECT_FALSE(cloud.canUndo());
    EXPECT_FALSE(cloud.canRedo());
    EXPECT_TRUE(cloud.isModified());
    EXPECT_EQ(cloud.history(), History({Entry(0, 0)}));
    EXPECT_TRUE(cloud.name.isNull());
    EXPECT_FALSE(cloud.rendered);
    Eigen::Vector3d min(1, 1, 1), max(1, 1, 1);
    EXPECT_EQ(cloud.boundingBox(min, max), Eigen::Vector3d::Zero());
    EXPECT_EQ(min, Eigen::Vector3d::Zero());
    EXPECT_EQ(max, Eigen::Vector3d::Zero());
    QObject *object = &cloud;
    EXPECT_EQ(qobject_cast<HolmvarenRenderedObject *>(object), static_cast<HolmvarenRenderedObject *>(&cloud));
}

TEST(HolmvarenCloudTest, RemoveUndoRedoFollowTheHistory)
{
    HolmvarenCloud cloud;
    fillLine(cloud, 10);
    ChangeRecorder recorder(cloud);
    cloud.removePoints(indexList({0, 2, 3, 5, 6, 8, 9}));
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(cloud.size(), 7u);
    EXPECT_EQ(cloud.history(), History({Entry(7, 3), Entry(0, 7)}));
    EXPECT_EQ(cloud.historyIndex(), 1);
    EXPECT_EQ(liveXs(cloud), std::vector<float>({0, 2, 3, 5, 6, 8, 9}));
    expectStepBytesConsistent(cloud);

    ASSERT_TRUE(cloud.undo());
    EXPECT_EQ(cloud.size(), 10u);
    std::vector<float> all = liveXs(cloud);
    EXPECT_EQ(std::vector<float>(all.begin(), all.begin() + 7), std::vector<float>({0, 2, 3, 5, 6, 8, 9}));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, std::vector<float>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(cloud.canRedo());
    ASSERT_TRUE(cloud.redo());
    EXPECT_EQ(cloud.size(), 7u);
    EXPECT_FALSE(cloud.redo());
}

TEST(HolmvarenCloudTest, RemovalAfterUndoDiscardsRedo)
{
    HolmvarenCloud cloud;
    fillLine(cloud, 10);
    cloud.removePoints(indexList({0, 1, 2, 3, 4, 5, 6}));
    cloud.undo();
    cloud.removePoints(indexList({9, 8}));
    EXPECT_EQ(cloud.history(), History({Entry(2, 8), Entry(0, 2)}));
    EXPECT_EQ(liveXs(cloud), std::vector<float>({8, 9}));
    expectStepBytesConsistent(cloud);
    cloud.undo();
    EXPECT_EQ(cloud.size(), 10u);
    EXPECT_FALSE(cloud.undo());
}

TEST(HolmvarenCloudTest, RandomEditsUndoAndRedoRestoreExactPoints)
{
    std::mt19937 random(1234);
    HolmvarenCloud cloud;
    for (int i = 0; i < 500; ++i) {
        PointXYZRGBL p = makePoint(float(i), float(i % 7), float(i % 13));
        p.red = std::uint8_t(i);
        p.confidence = float(i) / 3.0f;
        cloud.addPoint(p, false);
    }
    cloud.resetHistory();

    std::vector<std::multiset<std::vector<unsigned char>>> states{liveRecords(cloud)};
    for (int step = 0; step < 12; ++step) {
        auto kept = std::make_shared<HolmvarenCloud::IndexList>();
        std::bernoulli_distribution keep(0.8);
        for (std::size_t i = 0; i < cloud.size(); ++i) {
            if (keep(random))
                kept->push_back(i);
        }
        cloud.removePoints(kept);
        states.push_back(liveRecords(cloud));
        expectStepBytesConsistent(cloud);
    }
    for (int k = int(states.size()) - 2; k >= 0; --k) {
        ASSERT_TRUE(cloud.undoAndNotify());
        EXPECT_EQ(liveRecords(cloud), states[std::size_t(k)]) << "state " << k;
    }
    EXPECT_FALSE(cloud.undoAndNotify());
    for (std::size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(cloud.redoAndNotify());
        EXPECT_EQ(liveRecords(cloud), states[k]) << "state " << k;
    }
}

TEST(HolmvarenCloudTest, NotifyFormsEmitOnlyOnChange)
{
    HolmvarenCloud cloud;
    fillLine(cloud, 4);
    ChangeRecorder recorder(cloud);
    EXPECT_FALSE(cloud.undoAndNotify());
    cloud.removePointsAndNotify(indexList({0, 1, 2, 3}));
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(cloud.history().size(), 1);

    cloud.removePoints(indexList({0, 1, 2, 3}));
    EXPECT_EQ(cloud.history(), History({Entry(4, 0), Entry(0, 4)}));

    cloud.removePointsAndNotify(indexList({1}));
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
    EXPECT_TRUE(cloud.undoAndNotify());
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F, 0x1F}));
}

TEST(HolmvarenCloudTest, EmptyKeptListRemovesEverything)
{
    HolmvarenCloud cloud;
    fillLine(cloud, 5);
    cloud.removePoints(indexList({}));
    EXPECT_EQ(cloud.size(), 0u);
    EXPECT_EQ(cloud.pointsBegin(), cloud.pointsEnd());
    cloud.undo();
    EXPECT_EQ(cloud.size(), 5u);
}

TEST(HolmvarenCloudTest, RemovalBySelectionKeepsTheOthers)
{
    HolmvarenCloud cloud;
    fillLine(cloud, 6);
    ChangeRecorder recorder(cloud);
    cloud.removePointsBySelection(true);
    EXPECT_TRUE(recorder.changes.empty());
    cloud.setPointsSelected(indexList({1, 4}), true);
    EXPECT_EQ(recorder.changes, std::vector<int>({0x01}));
    cloud.removePointsBySelection(true);
    EXPECT_EQ(liveXs(cloud), std::vector<float>({0, 2, 3, 5}));
    cloud.undo();
    cloud.removePointsBySelection(false);
    std::vector<float> selected = liveXs(cloud);
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, std::vector<float>({1, 4}));
}

TEST(HolmvarenCloudTest, CompactKeepsLivePointsOnly)
{
    HolmvarenCloud cloud;
    fillLine(cloud, 10);
    cloud.removePoints(indexList({0, 1, 2, 3, 4, 5}));
    cloud.removePoints(indexList({0, 1, 2}));
    cloud.undo();
    cloud.setModified(false);
    ChangeRecorder recorder(cloud);
    const auto shared = cloud.points();
    cloud.compact();
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
    EXPECT_EQ(cloud.points(), shared);
    EXPECT_EQ(shared->size(), 6u);
    EXPECT_EQ(shared->capacity(), 6u);
    EXPECT_EQ(liveXs(cloud), std::vector<float>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(cloud.history(), History({Entry(0, 6)}));
    EXPECT_FALSE(cloud.canRedo());
    EXPECT_FALSE(cloud.isModified());
    for (const PointXYZRGBL &p : *shared)
        EXPECT_EQ(p.historyStep(), 0);
}

TEST(HolmvarenCloudTest, AddPointAndClear)
{
    HolmvarenCloud cloud;
    fillLine(cloud, 4);
    cloud.removePoints(indexList({0, 1}));
    cloud.addPoint(makePoint(10), false);
    EXPECT_EQ(cloud.size(), 2u);
    EXPECT_EQ(cloud.storedCount(), 5u);
    cloud.addPoint(makePoint(11), true);
    EXPECT_EQ(cloud.size(), 6u);
    EXPECT_EQ(cloud.history(), History({Entry(0, 6)}));

    ChangeRecorder recorder(cloud);
    cloud.setModified(false);
    cloud.clear();
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_TRUE(cloud.isModified());
    EXPECT_EQ(cloud.size(), 0u);
    EXPECT_EQ(cloud.history(), History({Entry(0, 0)}));
    EXPECT_EQ(cloud.historyIndex(), 0);
}

TEST(HolmvarenCloudTest, HistoryBeyondTheStepByteDropsTheOldestState)
{
    HolmvarenCloud cloud;
    fillLine(cloud, 400);
    for (int step = 0; step < 300; ++step) {
        auto kept = std::make_shared<HolmvarenCloud::IndexList>(cloud.size() - 1);
        std::iota(kept->begin(), kept->end(), std::size_t(0));
        cloud.removePoints(kept);
    }
    EXPECT_EQ(cloud.size(), 100u);
    EXPECT_EQ(cloud.history().size(), HolmvarenCloud::MaxHistoryStates);
    EXPECT_EQ(cloud.historyIndex(), HolmvarenCloud::MaxHistoryStates - 1);
    // The oldest 45 removals are final; the 255 newer ones can be undone.
    EXPECT_EQ(cloud.storedCount(), 355u);
    expectStepBytesConsistent(cloud);
    int undone = 0;
    while (cloud.undo())
        ++undone;
    EXPECT_EQ(undone, 255);
    EXPECT_EQ(cloud.size(), 355u);
    std::vector<float> xs = liveXs(cloud);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs.front(), 0.0f);
    EXPECT_EQ(xs.back(), 354.0f);
}

TEST(HolmvarenCloudTest, SelectionHelpers)
{
    HolmvarenCloud cloud;
    for (int i = 0; i < 4; ++i)
        cloud.addPoint(makePoint(float(i), float(i), 100.0f * float(i)), false);
    cloud.resetHistory();
    cloud.transform(HolmvarenCloud::Matrix34d::Identity(), Origin{1000.0, 2000.0, 5.0});
    // Local (x, y) are now (i - 1000, i - 2000); project coordinates are (i, i).
    ChangeRecorder recorder(cloud);
    cloud.selectInPolygons({QPolygonF({QPointF(0.5, 0.5), QPointF(2.5, 0.5), QPointF(2.5, 2.5), QPointF(0.5, 2.5)})},
                           true);
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
    EXPECT_FALSE(cloud.isPointSelected(0));
    EXPECT_TRUE(cloud.isPointSelected(1));
    EXPECT_TRUE(cloud.isPointSelected(2));
    EXPECT_FALSE(cloud.isPointSelected(3));
    cloud.selectInPolygons({}, false);
    EXPECT_EQ(recorder.changes.size(), 2u);

    cloud.removePoints(indexList({0, 1}));
    cloud.clearSelection();
    EXPECT_FALSE(cloud.isPointSelected(1));
    // A removed point keeps its flag.
    const bool removedSelected = cloud.isPointSelected(2) || cloud.isPointSelected(3);
    EXPECT_TRUE(removedSelected);
    EXPECT_EQ(recorder.changes.back(), 0x01);
}

TEST(HolmvarenCloudTest, DistinctColors)
{
    HolmvarenCloud cloud;
    EXPECT_TRUE(cloud.hasDistinctColors());
    PointXYZRGBL p = makePoint(0);
    p.red = 10;
    cloud.addPoint(p, true);
    EXPECT_TRUE(cloud.hasDistinctColors());
    p.alpha = 3;
    cloud.addPoint(p, true);
    EXPECT_FALSE(cloud.hasDistinctColors());
    p.blue = 1;
    cloud.addPoint(p, false);
    EXPECT_TRUE(cloud.hasDistinctColors());
}

TEST(HolmvarenCloudTest, RenderHookEmitsRenderChanged)
{
    HolmvarenCloud cloud;
    std::vector<bool> emitted;
    QObject::connect(&cloud, &HolmvarenCloud::cloudRenderChanged, [&](bool value) { emitted.push_back(value); });
    HolmvarenRenderedObject &object = cloud;
    object.notifyRenderChanged();
    object.notifyNameChanged();
    EXPECT_EQ(emitted, std::vector<bool>({false}));
}

TEST(HolmvarenCloudTest, SelectPointsSelectsExactlyTheListedPoints)
{
    HolmvarenCloud cloud;
    for (int i = 0; i < 4; ++i)
        cloud.addPoint(makePoint(float(i), 0.0f, 0.0f), false);
    cloud.resetHistory();
    cloud.setPointSelected(0, true);
    ChangeRecorder recorder(cloud);
    cloud.selectPoints({1, 3});
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(cloud.isPointSelected(i), i == 1 || i == 3) << i;
    // An index beyond the points changes nothing.
    EXPECT_THROW(cloud.selectPoints({0, 4}), std::out_of_range);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(cloud.isPointSelected(i), i == 1 || i == 3) << i;
}
