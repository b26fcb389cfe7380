#include "model/HolmvarenProject.h"
#include "model/HolmvarenTransverseProfile.h"
#include "tests/js/ScriptRunner.h"
#include "tests/products/TerrainFixtures.h"

#include <cmath>

#include <gtest/gtest.h>

using korvenda::test::kTryIt;
using korvenda::test::ScriptRunner;

namespace {

// Ground along x from 0 to 30 with cross lines every metre, z = 0.1 x.
HolmvarenPointCloud::Ptr ground(const QString &name)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->name = name;
    cloud->setOrigin(Origin{600000.0, 5000000.0, 200.0});
    const auto add = [&](float x, float y) {
        PointXYZRGBL p;
        p.x = x;
        p.y = y;
        p.z = 0.1f * x;
        cloud->addPoint(p, false);
    };
    for (float x = 0.0f; x <= 30.0f; x += 0.05f) {
        add(x, 0.0f);
        if (std::fmod(x + 0.01f, 1.0f) < 0.05f)
            for (float y = -45.0f; y <= 45.0f; y += 0.1f)
                add(x, y);
    }
    cloud->resetHistory();
    return cloud;
}

TEST(ScriptTerrain, Contours)
{
    ScriptRunner runner;
    runner.project()->addMesh(korvenda::test::makeGridSurface(
        20, 20, 0.5f, Origin{100.0, 200.0, 10.0}, [](double x, double y) { return 0.2 * x + 0.1 * y; }));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("var dsm = project.digitalSurfaceModels[0];"
                                "tryIt(function () { return project.calculateContours(dsm, 0.5).name });"
                                "tryIt(function () { return project.calculateContours(dsm, 0) });"
                                "tryIt(function () { return project.calculateContours(dsm, -1) });"
                                "tryIt(function () { return project.calculateContours(dsm, NaN) });"
                                "tryIt(function () { return project.calculateContours(null, 1) });"
                                "console.log(project.contours.length);"));
    EXPECT_EQ(printed, (QStringList{
                           "ok Contour Lines_0.5",
                           "RangeError: 'equidistance' must be greater than 0",
                           "RangeError: 'equidistance' must be greater than 0",
                           "RangeError: 'equidistance' must be finite",
                           "Error: digital_surface_model is not a DigitalSurfaceModel",
                           "1",
                       }));
    ASSERT_EQ(runner.project()->contourLines().size(), 1u);
    // Heights 10 to 12.85: levels 20 (10 m, the corner) to 25 (12.5 m).
    const auto &lines = runner.project()->contourLines()[0]->lines();
    EXPECT_EQ(lines.firstKey(), 20);
    EXPECT_EQ(lines.lastKey(), 25);
}

TEST(ScriptTerrain, ProfileArgumentsAndOptions)
{
    ScriptRunner runner;
    runner.project()->addPointCloud(ground(QStringLiteral("a")));
    runner.project()->addPointCloud(ground(QStringLiteral("b")));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral(
                     "var a = project.pointClouds[0], b = project.pointClouds[1];"
                     "var line = [Vector2(600000, 5000000), Vector2(600025, 5000000)];"
                     "tryIt(function () { return project.calculateProfile(a, line).name });"
                     "tryIt(function () { var p = project.calculateProfile(a, line,"
                     "    {transverse: true, transverseLength: 30});"
                     "  return p.name + ' ' + p.transverseProfiles.length });"
                     "tryIt(function () { return project.calculateProfile(a, line,"
                     "    {transverse: true, transverseDistance: 20, transverseLength: {left: 20, right: 40}}).name });"
                     "tryIt(function () { return project.calculateProfile([a, b], line).map(function (p) {"
                     "    return p.name }).join() });"
                     "tryIt(function () { return project.calculateProfile(a, line, {transverseLength: '30'}) });"
                     "tryIt(function () { return project.calculateProfile(a, line, {transverseLength: {left: 20}}) });"
                     "tryIt(function () { return project.calculateProfile(a, line, {transverseLength: -1}) });"
                     "tryIt(function () { return project.calculateProfile(a, [Vector2(600000, 5000000)]) });"
                     "tryIt(function () { return project.calculateProfile(a, [line[0], Vector3(1, 2, 3)]) });"
                     "tryIt(function () { return project.calculateProfile(line[0], line) });"
                     "tryIt(function () { return project.calculateProfile([a, line[0]], line) });"
                     "tryIt(function () { return project.calculateProfile(a, line, {pointsDistance: 0}) });"
                     "tryIt(function () { return project.calculateProfile(a, line, {transverse: 1}) });"
                     "tryIt(function () { return project.calculateProfile(a, line,"
                     "    {transverse: true, transverseDistance: NaN}) });"
                     "tryIt(function () { return project.calculateProfile(a,"
                     "    [Vector2(0, 0), Vector2(10, 0)]) });"
                     "console.log(project.profiles.length);"));
    EXPECT_EQ(printed, (QStringList{
                           "ok Profile 1",
                           "ok Profile 2 3",
                           "ok Profile 3",
                           "ok Profile 4,Profile 5",
                           "TypeError: 'transverseLength' is not a number or an object with properties 'left' and 'right'",
                           "TypeError: 'transverseLength' is not a number or an object with properties 'left' and 'right'",
                           "RangeError: 'transverseLength' must be at least 0",
                           "TypeError: 'definitionLine' is not a an array of Vector2",
                           "TypeError: 'definitionLine' is not a an array of Vector2",
                           "TypeError: point_cloud is not a PointCloud or an array of PointClouds",
                           "TypeError: point_cloud is not a PointCloud or an array of PointClouds",
                           "RangeError: 'pointsDistance' must be greater than 0",
                           "TypeError: 'transverse' is not a boolean",
                           "RangeError: 'transverseDistance' must be finite",
                           "ok undefined",
                           "5",
                       }));

    // The transverse lengths reached the calculation.
    std::vector<std::pair<float, float>> widths;
    for (const auto &profile : runner.project()->profiles())
        if (const auto t = std::dynamic_pointer_cast<HolmvarenTransverseProfile>(profile))
            widths.emplace_back(t->transverseDistanceLeft, t->transverseDistanceRight);
    EXPECT_EQ(widths, (std::vector<std::pair<float, float>>{{30, 30}, {30, 30}, {30, 30}, {20, 40}, {20, 40}}));
    // Two clouds in one call: one id each, the same group ids.
    const auto &all = runner.project()->profiles();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[8]->cloudId, runner.project()->pointClouds()[0]->id());
    EXPECT_EQ(all[9]->cloudId, runner.project()->pointClouds()[1]->id());
    EXPECT_EQ(all[8]->groupId, all[9]->groupId);
    EXPECT_NE(all[8]->id(), all[9]->id());
}

} // namespace
