#include "dense/Classification.h"

#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "tests/common/TestHelpers.h"
#include "tests/dense/ClassificationFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <omp.h>
#include <tbb/global_control.h>

#include <gtest/gtest.h>

namespace {

constexpr double Pi = 3.14159265358979323846;

// A seeded survey scene of 100 m x 100 m at 0.25 m spacing: rolling hills of
// +-3 m, ten box buildings 3-10 m high (roofs only, no ground below them),
// blobs of tree points over the ground, 2 cm noise on every height. Class
// 0 everywhere; the truth is kept beside the cloud.
struct Scene
{
    HolmvarenPointCloud::Ptr cloud;
    std::vector<bool> ground;
};

double hills(double x, double y)
{
    return 3.0 * std::sin(2.0 * Pi * x / 100.0 + 0.4) * std::sin(2.0 * Pi * y / 100.0 + 1.1);
}

Scene makeScene(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.02);
    struct Box
    {
        double x0, y0, x1, y1, height;
    };
    std::vector<Box> boxes;
    while (boxes.size() < 10) {
        const double w = 5.0 + 7.0 * unit(random);
        const double d = 5.0 + 7.0 * unit(random);
        const double x = 5.0 + (90.0 - w) * unit(random);
        const double y = 5.0 + (90.0 - d) * unit(random);
        bool apart = true;
        for (const Box &b : boxes)
            apart = apart && (x > b.x1 + 4 || x + w < b.x0 - 4 || y > b.y1 + 4 || y + d < b.y0 - 4);
        if (apart)
            boxes.push_back({x, y, x + w, y + d, 3.0 + 7.0 * unit(random)});
    }
    Scene scene;
    scene.cloud = std::make_shared<HolmvarenPointCloud>();
    scene.cloud->setOrigin(Origin{500000.0, 5400000.0, 200.0});
    HolmvarenCloud::PointVector &points = *scene.cloud->points();
    const auto add = [&](double x, double y, double z, bool isGround) {
        PointXYZRGBL p;
        p.x = float(x);
        p.y = float(y);
        p.z = float(z + noise(random));
        points.push_back(p);
        scene.ground.push_back(isGround);
    };
    for (int i = 0; i < 400; ++i) {
        for (int j = 0; j < 400; ++j) {
            const double x = 0.25 * i + 0.125;
            const double y = 0.25 * j + 0.125;
            const Box *roof = nullptr;
            for (const Box &b : boxes)
                if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1)
                    roof = &b;
            if (roof) {
                add(x, y, hills((roof->x0 + roof->x1) / 2, (roof->y0 + roof->y1) / 2) + roof->height, false);
            } else {
                add(x, y, hills(x, y), true);
            }
        }
    }
    // Trees: crowns of 1.5-2.5 m radius whose lowest points are 2-4 m above the ground.
    for (int t = 0; t < 15; ++t) {
        const double radius = 1.5 + unit(random);
        const double cx = 5.0 + 90.0 * unit(random);
        const double cy = 5.0 + 90.0 * unit(random);
        bool clear = true;
        for (const Box &b : boxes)
            clear = clear && (cx < b.x0 - radius - 2 || cx > b.x1 + radius + 2 || cy < b.y0 - radius - 2
                              || cy > b.y1 + radius + 2);
        if (!clear)
            continue;
        const double cz = hills(cx, cy) + 2.0 + 2.0 * unit(random) + radius;
        for (int k = 0; k < 600; ++k) {
            const double a = 2.0 * Pi * unit(random);
            const double b = std::acos(1.0 - 2.0 * unit(random));
            add(cx + radius * std::sin(b) * std::cos(a), cy + radius * std::sin(b) * std::sin(a),
                cz + radius * std::cos(b), false);
        }
    }
    scene.cloud->resetHistory();
    scene.cloud->pointClasses().emplace(HolmvarenPointCloud::Code(0), HolmvarenPointCloud::PointClass{});
    return scene;
}

struct Scores
{
    double recall = 0.0;
    double precision = 0.0;
};

Scores score(const HolmvarenPointCloud &cloud, const std::vector<bool> &truth)
{
    std::size_t truePositive = 0, predicted = 0, actual = 0;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const bool isGround = cloud.point(i).code() == Classification::GroundCode;
        predicted += isGround;
        actual += truth[i];
        truePositive += isGround && truth[i];
    }
    return {double(truePositive) / double(actual), predicted ? double(truePositive) / double(predicted) : 0.0};
}

// The wizard's sequence: first pass, "Default", second pass, "Finish".
void classify(const HolmvarenPointCloud::Ptr &cloud, const Classification::Options::Ptr &options)
{
    Classification classification;
    classification.setPointCloud(cloud);
    classification.setOptions(options);
    Approximator::Run first;
    classification.classifyFirst(first.root());
    classification.resetSelection();
    classification.toggleComponent(classification.defaultComponent());
    Approximator::Run second;
    classification.classifySecond(second.root());
    classification.apply();
}

} // namespace

TEST(ClassificationScene, SeparatesGroundFromBuildingsAndTrees)
{
    std::vector<std::vector<int>> results;
    const int defaultThreads = omp_get_max_threads();
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        omp_set_num_threads(threads);
        const Scene scene = makeScene(20261217);
        classify(scene.cloud, std::make_shared<Classification::Options>());
        const Scores s = score(*scene.cloud, scene.ground);
        std::printf("synthetic scene, %d threads: ground recall %.4f, precision %.4f\n", threads, s.recall,
                    s.precision);
        EXPECT_GE(s.recall, 0.98);
        EXPECT_GE(s.precision, 0.98);
        results.push_back(korvenda::test::codesOf(*scene.cloud));
    }
    omp_set_num_threads(defaultThreads);
    EXPECT_TRUE(results[0] == results[1]);
}

TEST(ClassificationScene, AutzenAgainstItsGroundClass)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "pointclouds/las/autzen_trim.las");
    HolmvarenPointCloud::Ptr cloud;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    ASSERT_TRUE(cloud);
    ASSERT_EQ(cloud->size(), 110000u);
    std::vector<bool> truth;
    for (std::size_t i = 0; i < cloud->size(); ++i)
        truth.push_back(cloud->point(i).code() == 2);
    ASSERT_EQ(std::count(truth.begin(), truth.end(), true), 26107);
    // As the project does when a cloud is added: every code present is a visible class.
    cloud->updatePointClasses();

    // The default lengths in feet, with the wizard's laser-scan setting
    // (lowest point per cell) and a band of 0.15 m (0.5 ft) over the terrain
    // for the scanner's noise; the default 0.05 m band keeps only 0.79 of
    // the reference ground.
    constexpr double Foot = 0.3048;
    auto options = std::make_shared<Classification::Options>();
    options->dsmOptions->cellSize = float(1.0 / Foot);
    options->dsmOptions->heightMode = HolDsmCalculation::LOWEST;
    options->pointPlaneDist /= Foot;
    options->terrainDistThreshold /= Foot;
    options->smoothingMaxDistance = 0.15 / Foot;
    classify(cloud, options);
    const Scores s = score(*cloud, truth);
    std::printf("autzen_trim.las: ground recall %.4f, precision %.4f\n", s.recall, s.precision);
    EXPECT_GE(s.recall, 0.98);
    // The file's class 2 holds last returns only: about two thirds of the
    // single returns at ground height are in class 1, so no ground filter
    // reaches a high precision against it (0.30 measured here).
    EXPECT_GE(s.precision, 0.28);
}
