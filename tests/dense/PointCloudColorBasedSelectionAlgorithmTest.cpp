#include "dense/PointCloudColorBasedSelectionAlgorithm.h"

#include "core/Approximator.h"
#include "model/HolmvarenPointCloud.h"

#include <QSignalSpy>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// One point per grey level given, at x = its index, all of class 0 (visible).
HolmvarenPointCloud::Ptr greyCloud(const std::vector<int> &levels)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        PointXYZRGBL p;
        p.x = float(i);
        p.red = p.green = p.blue = std::uint8_t(levels[i]);
        cloud->points()->push_back(p);
    }
    cloud->resetHistory();
    cloud->addPointClass(0, {true, QStringLiteral("Created")});
    return cloud;
}

std::vector<bool> selection(const HolmvarenPointCloud &cloud)
{
    std::vector<bool> flags;
    for (std::size_t i = 0; i < cloud.size(); ++i)
        flags.push_back(cloud.point(i).isSelected());
    return flags;
}

} // namespace

TEST(PointCloudColorBasedSelection, KnownColourDifferences)
{
    using A = PointCloudColorBasedSelectionAlgorithm;
    const Eigen::Vector3d black = A::rgbToLab(0, 0, 0);
    EXPECT_NEAR(A::deltaE(black, A::rgbToLab(10, 10, 10)) / 100, 0.0274, 5e-5);
    EXPECT_NEAR(A::deltaE(black, A::rgbToLab(30, 30, 30)) / 100, 0.1126, 5e-5);
    // White is L 100 and neutral; sRGB red is about (53.24, 80.09, 67.20).
    const Eigen::Vector3d white = A::rgbToLab(255, 255, 255);
    EXPECT_NEAR(white.x(), 100.0, 0.01);
    EXPECT_NEAR(white.y(), 0.0, 0.05);
    const Eigen::Vector3d red = A::rgbToLab(255, 0, 0);
    EXPECT_NEAR(red.x(), 53.24, 0.02);
    EXPECT_NEAR(red.y(), 80.09, 0.05);
    EXPECT_NEAR(red.z(), 67.20, 0.05);
    EXPECT_EQ(A::deltaE(red, red), 0.0);
    EXPECT_DOUBLE_EQ(A::deltaE({1e300, 0, 0}, {-1e300, 0, 0}), 2e300);
}

TEST(PointCloudColorBasedSelection, SelectsCloseVisibleUnselectedPointsOnly)
{
    struct Case
    {
        const char *name;
        double tolerance;
        std::vector<bool> expected;
    };
    // Grey levels 0, 10, 30, 200; point 3 starts selected and must stay so.
    for (const Case &c : {Case{"0.02", 0.02, {true, false, false, true}},
                          Case{"0.03", 0.03, {true, true, false, true}},
                          Case{"default", 0.15, {true, true, true, true}}}) {
        SCOPED_TRACE(c.name);
        const auto cloud = greyCloud({0, 10, 30, 200});
        cloud->point(3).setSelected(true);
        PointCloudColorBasedSelectionAlgorithm algorithm;
        algorithm.setPointCloud(cloud.get());
        algorithm.setTolerance(c.tolerance);
        QSignalSpy changed(cloud.get(), &HolmvarenCloud::cloudModelChanged);
        Approximator::Run run;
        algorithm.run(&run.root());
        EXPECT_EQ(selection(*cloud), c.expected);
        EXPECT_EQ(run.root().asStepper(0)->total(), 4u);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].value<HolmvarenCloud::ChangeTypes>(),
                  HolmvarenCloud::ChangeTypes(HolmvarenCloud::ChangeLabels));
    }
}

TEST(PointCloudColorBasedSelection, HiddenClassesAndTheBoxLimitTheSelection)
{
    const auto cloud = greyCloud({0, 0, 0, 0, 0});
    cloud->point(1).setCode(7); // class missing from the map
    cloud->point(2).setCode(8);
    cloud->addPointClass(8, {false, QStringLiteral("Hidden")});
    cloud->setOrigin({-2, 0, 0});
    PointCloudColorBasedSelectionAlgorithm algorithm;
    algorithm.setPointCloud(cloud.get());
    // Local x is now i + 2, world x stays i. Box x = world x / 4: point 0 at 0
    // (inside), 3 at 0.75 (inside), 4 at 1 (outside).
    Eigen::Matrix4d box = Eigen::Matrix4d::Identity();
    box(0, 0) = 0.25;
    algorithm.setBoundingBox(box);
    algorithm.run(nullptr);
    EXPECT_EQ(selection(*cloud), (std::vector<bool>{true, false, false, true, false}));
    algorithm.setBoundingBox(std::nullopt);
    algorithm.run(nullptr);
    EXPECT_EQ(selection(*cloud), (std::vector<bool>{true, false, false, true, true}));
}

TEST(PointCloudColorBasedSelection, EmptyCloudStillSignalsAndAStopChangesNothing)
{
    const auto empty = greyCloud({});
    PointCloudColorBasedSelectionAlgorithm algorithm;
    algorithm.setPointCloud(empty.get());
    QSignalSpy changed(empty.get(), &HolmvarenCloud::cloudModelChanged);
    Approximator::Run run;
    algorithm.run(&run.root());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(run.root().asStepper(0)->total(), 0u);

    const auto cloud = greyCloud(std::vector<int>(1000, 0));
    algorithm.setPointCloud(cloud.get());
    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(algorithm.run(&stopped.root()), std::runtime_error);
    EXPECT_EQ(selection(*cloud), std::vector<bool>(1000, false));
    algorithm.setPointCloud(nullptr);
    EXPECT_THROW(algorithm.run(nullptr), std::runtime_error);
}
