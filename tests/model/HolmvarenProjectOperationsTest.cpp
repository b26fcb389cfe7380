#include "model/HolmvarenProject.h"

#include "CloudTestSupport.h"
#include "SignalLog.h"
#include "model/HolmvarenMeshCloud.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QStringList>

#include <gtest/gtest.h>

using korvenda::test::makePoint;
using korvenda::test::SignalLog;

namespace {

// A cloud of the given z values at x = 0, 1, ... relative to origin, every point selected.
template <class T> std::shared_ptr<T> makeSelected(const std::vector<float> &z, const Origin &origin = {})
{
    auto cloud = std::make_shared<T>();
    cloud->setOrigin(origin);
    for (std::size_t i = 0; i < z.size(); ++i) {
        PointXYZRGBL p = makePoint(float(i), 0.0f, z[i]);
        p.setSelected(true);
        cloud->addPoint(p, false);
    }
    cloud->resetHistory();
    return cloud;
}

std::vector<float> zValues(const HolmvarenCloud &cloud)
{
    std::vector<float> z;
    for (std::size_t i = 0; i < cloud.storedCount(); ++i)
        z.push_back(cloud.point(i).z);
    return z;
}

} // namespace

TEST(HolmvarenProjectManipulation, IncreaseHeightAddsToSelectedPoints)
{
    HolmvarenProject project;
    auto mesh = makeSelected<HolmvarenMesh>({1.0f, 2.0f, 3.0f});
    mesh->setPointSelected(2, false);
    project.addMesh(mesh);

    project.manipulateMeshes(HolmvarenProject::IncreaseHeight, 0.5, 0.0, 0.0);
    EXPECT_EQ(zValues(*mesh), std::vector<float>({1.5f, 2.5f, 3.0f}));
}

TEST(HolmvarenProjectManipulation, SetHeightStoresTheAbsoluteHeight)
{
    HolmvarenProject project;
    auto cloud = makeSelected<HolmvarenPointCloud>({1.0f, 7.0f}, Origin{500000.0, 0.0, 40.0});
    project.addPointCloud(cloud);

    project.manipulatePointClouds(HolmvarenProject::SetHeight, 100.0, 0.0, 0.0);
    EXPECT_EQ(zValues(*cloud), std::vector<float>({60.0f, 60.0f}));
}

TEST(HolmvarenProjectManipulation, AverageHeightSkipsHiddenClasses)
{
    HolmvarenProject project;
    auto cloud = makeSelected<HolmvarenPointCloud>({1.0f, 2.0f, 6.0f, 50.0f});
    cloud->point(3).setCode(7);
    project.addPointCloud(cloud);
    cloud->pointClasses()[7].visible = false;

    project.manipulatePointClouds(HolmvarenProject::AverageHeight, 0.0, 0.0, 0.0);
    EXPECT_EQ(zValues(*cloud), std::vector<float>({3.0f, 3.0f, 3.0f, 50.0f}));
}

TEST(HolmvarenProjectManipulation, AverageHeightWithoutSelectionChangesNothing)
{
    HolmvarenProject project;
    auto cloud = makeSelected<HolmvarenPointCloud>({1.0f, 2.0f});
    project.addPointCloud(cloud);
    cloud->clearSelection();
    korvenda::test::ChangeRecorder changes(*cloud);

    project.manipulatePointClouds(HolmvarenProject::AverageHeight, 0.0, 0.0, 0.0);
    EXPECT_EQ(zValues(*cloud), std::vector<float>({1.0f, 2.0f}));
    EXPECT_EQ(changes.changes, std::vector<int>({HolmvarenCloud::ChangePositions}));
}

TEST(HolmvarenProjectManipulation, MoveOfEveryPointMovesOnlyTheOrigin)
{
    HolmvarenProject project;
    auto mesh = makeSelected<HolmvarenMesh>({1.0f, 2.0f, 3.0f}, Origin{500000.25, 6000000.5, 100.0});
    project.addMesh(mesh);

    project.manipulateMeshes(HolmvarenProject::Move, 0.1, -0.2, 0.3);
    EXPECT_EQ(mesh->origin(), (Origin{500000.25 + 0.1, 6000000.5 - 0.2, 100.0 + 0.3}));
    EXPECT_EQ(zValues(*mesh), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(mesh->point(1).x, 1.0f);
}

TEST(HolmvarenProjectManipulation, MoveOfSomePointsMovesThemAndKeepsTheOrigin)
{
    HolmvarenProject project;
    auto mesh = makeSelected<HolmvarenMesh>({1.0f, 2.0f, 3.0f}, Origin{10.0, 20.0, 30.0});
    mesh->setPointSelected(0, false);
    project.addMesh(mesh);

    project.manipulateMeshes(HolmvarenProject::Move, 1.0, 2.0, 3.0);
    EXPECT_EQ(mesh->origin(), (Origin{10.0, 20.0, 30.0}));
    EXPECT_EQ(mesh->point(0).x, 0.0f);
    EXPECT_EQ(mesh->point(1).x, 2.0f);
    EXPECT_EQ(mesh->point(1).y, 2.0f);
    EXPECT_EQ(zValues(*mesh), std::vector<float>({1.0f, 5.0f, 6.0f}));
}

TEST(HolmvarenProjectManipulation, MoveCountsRemovedPointsAsStored)
{
    HolmvarenProject project;
    auto cloud = makeSelected<HolmvarenPointCloud>({1.0f, 2.0f, 3.0f});
    cloud->removePoints(std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{0, 1}));
    project.addPointCloud(cloud);

    project.manipulatePointClouds(HolmvarenProject::Move, 0.0, 0.0, 1.0);
    EXPECT_EQ(cloud->origin(), Origin{});
    EXPECT_EQ(zValues(*cloud), std::vector<float>({2.0f, 3.0f, 3.0f}));
}

TEST(HolmvarenProjectManipulation, SignalsAfterEveryObject)
{
    HolmvarenProject project;
    project.addPointCloud(makeSelected<HolmvarenPointCloud>({1.0f}));
    SignalLog log(&project);
    project.manipulatePointClouds(HolmvarenProject::IncreaseHeight, 1.0, 0.0, 0.0);
    EXPECT_EQ(log.entries, QStringList({"pointCloudsModelChanged", "pointCloudsModelChanged",
                                        "pointCloudsRenderedChanged(false)"}));
}

TEST(HolmvarenProjectManipulation, UnknownTypeThrowsOnlyWhenAnObjectIsReached)
{
    HolmvarenProject project;
    SignalLog log(&project);
    EXPECT_NO_THROW(project.manipulateMeshes(4, 0.0, 0.0, 0.0));
    EXPECT_EQ(log.entries, QStringList({"meshesModelChanged", "meshesRenderedChanged(false)"}));

    auto mesh = makeSelected<HolmvarenMesh>({1.0f});
    project.addMesh(mesh);
    log.entries.clear();
    try {
        project.manipulateMeshes(4, 0.0, 0.0, 0.0);
        FAIL() << "no exception";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Unknown manipulation type");
    }
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_THROW(project.manipulateMeshes(-1, 0.0, 0.0, 0.0), std::invalid_argument);
    EXPECT_EQ(zValues(*mesh), std::vector<float>({1.0f}));
}

TEST(HolmvarenProjectManipulation, DsmHeightGridFollowsTheManipulation)
{
    HolmvarenProject project;
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            PointXYZRGBL p = makePoint(float(c), float(r), 1.0f);
            p.setSelected(r == 1 && c == 1);
            dsm->addPoint(p, false);
        }
    dsm->resetHistory();
    dsm->rebuildGrid();
    project.addMesh(dsm);

    project.manipulateMeshes(HolmvarenProject::IncreaseHeight, 2.0, 0.0, 0.0);
    ASSERT_EQ(dsm->heightGrid().rows(), 2);
    EXPECT_EQ(dsm->heightGrid()(1, 1), 3.0);
    EXPECT_EQ(dsm->heightGrid()(0, 1), 1.0);
}

namespace {

// A 3 x 3 DSM at height 1 whose centre node is a pit of depth -4, selected.
HolmvarenMeshCloud::Ptr dsmWithSelectedPit()
{
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const bool centre = r == 1 && c == 1;
            PointXYZRGBL p = makePoint(float(c), float(r), centre ? -4.0f : 1.0f);
            p.setSelected(centre);
            dsm->addPoint(p, false);
        }
    dsm->resetHistory();
    dsm->rebuildGrid();
    return dsm;
}

} // namespace

TEST(HolmvarenProjectFlattening, FlattensTheSelectionOfRenderedDsmsOnly)
{
    HolmvarenProject project;
    const auto rendered = dsmWithSelectedPit();
    const auto hidden = dsmWithSelectedPit();
    const auto plain = makeSelected<HolmvarenMesh>({-4.0f, 1.0f});
    project.addMesh(rendered);
    project.addMesh(hidden);
    project.addMesh(plain);
    hidden->rendered = false;
    const std::vector<float> pit{1.0f, 1.0f, 1.0f, 1.0f, -4.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    SignalLog log(&project);
    project.flattenMeshCloudSelections();
    for (const float z : zValues(*rendered))
        EXPECT_NEAR(z, 1.0f, 1e-5);
    EXPECT_NEAR(rendered->heightGrid()(1, 1), 1.0, 1e-5);
    EXPECT_EQ(zValues(*hidden), pit);
    EXPECT_EQ(zValues(*plain), std::vector<float>({-4.0f, 1.0f}));
    // The DSM's own change is forwarded; the project's pair follows once.
    EXPECT_EQ(log.entries,
              QStringList({"meshesModelChanged", "meshesModelChanged", "meshesRenderedChanged(false)"}));

    HolmvarenProject empty;
    SignalLog emptyLog(&empty);
    empty.flattenMeshCloudSelections();
    EXPECT_EQ(emptyLog.entries, QStringList({"meshesModelChanged", "meshesRenderedChanged(false)"}));
}
