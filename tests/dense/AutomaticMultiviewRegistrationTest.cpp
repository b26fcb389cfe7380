#include "dense/AutomaticMultiviewRegistration.h"

#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "tests/common/TestHelpers.h"
#include "tests/dense/RegistrationScene.h"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>

#include <omp.h>

using korvenda::test::boxedTerrainScan;
using korvenda::test::cloudFrom;
using korvenda::test::rigidAbout;
using korvenda::test::rotationDegrees;

namespace {

const Eigen::Vector3d SiteOrigin(512000.0, 4123000.0, 240.0);
const Eigen::Vector3d SiteCentre = SiteOrigin + Eigen::Vector3d(10.0, 10.0, 0.0);

// The boxed terrain placed at SiteOrigin.
std::vector<korvenda::test::SurfacePoint> projectScan(std::size_t n, std::uint32_t seed, double noise)
{
    auto points = boxedTerrainScan(n, seed, noise);
    for (auto &p : points)
        p.position += SiteOrigin;
    return points;
}

// Statuses of a run, in order.
struct StatusLog
{
    explicit StatusLog(Approximator::Run &run)
    {
        QObject::connect(&run.root(), &Approximator::Base::statusChanged,
                         [this](bool, const QString &text) { texts << text; });
    }
    QStringList texts;
};

// Rotation (degrees) and displacement at centre of the registered cloud against the truth.
struct Errors
{
    double degrees;
    double shift;
};

Errors errorsOf(const Eigen::Matrix4d &found, const Eigen::Matrix4d &misplacement, const Eigen::Vector3d &centre)
{
    const Eigen::Matrix4d residual = found * misplacement;
    const Eigen::Vector3d moved = residual.topLeftCorner<3, 3>() * centre + residual.topRightCorner<3, 1>();
    return {rotationDegrees(residual), (moved - centre).norm()};
}

// Three scans of the boxed terrain, each its own sample; scans 1 and 2 misplaced.
struct Scene
{
    Scene(std::size_t n, bool withNormals)
    {
        for (int k = 0; k < 3; ++k) {
            const auto points = projectScan(n, 20261218u + std::uint32_t(k), 0.002);
            const Eigen::Vector3d origin = SiteOrigin + Eigen::Vector3d(3.0 * k, -2.0 * k, 0.5 * k);
            clouds.push_back(cloudFrom(points, origin, misplacements[k], withNormals));
            clouds.back()->name = QStringLiteral("scan %1").arg(k);
        }
    }

    std::vector<HolmvarenPointCloud *> sources() const { return {clouds[1].get(), clouds[2].get()}; }

    const Eigen::Matrix4d misplacements[3] = {
        Eigen::Matrix4d::Identity(),
        rigidAbout({0.2, -0.4, 1.0}, 0.5, SiteCentre, {0.2, -0.1, 0.05}),
        rigidAbout({1.0, 0.3, 0.2}, -0.4, SiteCentre, {-0.15, 0.1, -0.1}),
    };
    std::vector<HolmvarenPointCloud::Ptr> clouds;
};

std::vector<AutomaticMultiviewRegistration::RegisteredCloud> runOn(AutomaticMultiviewRegistration &registration)
{
    Approximator::Run run;
    return registration.run(run.root());
}

} // namespace

TEST(AutomaticMultiviewRegistration, DefaultsAndModes)
{
    const AutomaticMultiviewRegistration registration;
    EXPECT_EQ(registration.iterationRounds(), 20u);
    EXPECT_EQ(registration.secondIterationRounds(), 10u);
    EXPECT_EQ(registration.samplingPercentage(), 100.0);
    EXPECT_EQ(registration.secondSamplingPercentage(), 10.0);
    EXPECT_EQ(registration.maxCorrespondenceDistance(), 0.5);
    EXPECT_FALSE(registration.secondIteration());
    EXPECT_EQ(registration.referenceCloud(), nullptr);
    EXPECT_EQ(AutomaticRegistrationFast.iterationRounds, 5u);
    EXPECT_EQ(AutomaticRegistrationFast.samplingPercentage, 5.0);
    EXPECT_EQ(AutomaticRegistrationNormal.samplingPercentage, 10.0);
    EXPECT_EQ(AutomaticRegistrationPrecise.iterationRounds, 10u);
}

TEST(AutomaticMultiviewRegistration, RecoversMisplacedScans)
{
    // Every point of 20,000 per scan: at a quarter of 40,000 the pairs across
    // box edges bias the yaw by about 0.008 degrees.
    Scene scene(20000, true);
    AutomaticMultiviewRegistration registration;
    registration.setReferenceCloud(scene.clouds[0].get());
    registration.setSourceClouds(scene.sources());
    registration.setIterationRounds(5);
    Approximator::Run run;
    StatusLog log(run);
    const auto result = registration.run(run.root());

    ASSERT_EQ(result.size(), 2u);
    for (int k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        const auto &record = result[std::size_t(k - 1)];
        EXPECT_EQ(record.cloud, scene.clouds[std::size_t(k)].get());
        EXPECT_EQ(record.transformation.row(3), Eigen::RowVector4d(0, 0, 0, 1));
        const Errors before = errorsOf(Eigen::Matrix4d::Identity(), scene.misplacements[k], SiteCentre);
        const Errors after = errorsOf(record.transformation, scene.misplacements[k], SiteCentre);
        std::printf("scan %d: %.5f deg, %.5f m before; %.6f deg, %.6f m after\n", k, before.degrees, before.shift,
                    after.degrees, after.shift);
        EXPECT_LT(after.degrees, 0.01);
        EXPECT_LT(after.shift, 0.002);
    }

    QStringList expected{QStringLiteral("Loading clouds"), QStringLiteral("Computing pose neighbours")};
    for (int r = 0; r < 5; ++r)
        expected << QStringLiteral("Iterating - round %1").arg(r);
    EXPECT_EQ(log.texts, expected);
    // The run moves nothing and keeps its settings.
    EXPECT_EQ(scene.clouds[1]->origin().x, SiteOrigin.x() + 3.0);
    EXPECT_EQ(registration.iterationRounds(), 5u);
}

TEST(AutomaticMultiviewRegistration, CloudsWithoutNormalsGetThem)
{
    Scene scene(3000, false);
    AutomaticMultiviewRegistration registration;
    registration.setReferenceCloud(scene.clouds[0].get());
    registration.setSourceClouds(scene.sources());
    EXPECT_EQ(registration.cloudsWithoutNormals(), 3u);
    registration.setIterationRounds(2);
    registration.setSecondIteration(true);
    registration.setSecondIterationRounds(2);
    registration.setSecondSamplingPercentage(50.0);
    Approximator::Run run;
    StatusLog log(run);
    const auto result = registration.run(run.root());
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(registration.cloudsWithoutNormals(), 0u);
    for (const auto &cloud : scene.clouds) {
        ASSERT_TRUE(cloud->hasNormals());
        const PointXYZRGBL &p = cloud->point(0);
        EXPECT_NEAR(Eigen::Vector3f(p.normalX, p.normalY, p.normalZ).norm(), 1.0f, 1e-4f);
    }
    EXPECT_EQ(log.texts.mid(4), (QStringList{QStringLiteral("Second iteration started"),
                                             QStringLiteral("Second iteration - round 0"),
                                             QStringLiteral("Second iteration - round 1")}));
}

TEST(AutomaticMultiviewRegistration, WhoIsRegistered)
{
    Scene scene(3000, true);
    // A copy of scan 2 lifted 10 m: it overlaps nothing.
    const auto far =
        cloudFrom(projectScan(2000, 7, 0.0), SiteOrigin, rigidAbout({0, 0, 1}, 0.0, SiteCentre, {0, 0, 10}), true);
    struct Case
    {
        const char *name;
        std::vector<HolmvarenPointCloud *> sources;
        std::uint64_t rounds;
        double percentage;
        std::vector<HolmvarenPointCloud *> registered;
    };
    HolmvarenPointCloud *one = scene.clouds[1].get();
    HolmvarenPointCloud *two = scene.clouds[2].get();
    const Case cases[] = {
        {"no sources", {}, 3, 100.0, {}},
        {"an unconnected source is absent", {one, far.get(), two}, 1, 100.0, {one, two}},
        {"no overlap with the reference", {far.get()}, 1, 100.0, {}},
        {"zero rounds give the identity", {one, two}, 0, 100.0, {one, two}},
        {"a share that truncates to 0 drops every frame", {one, two}, 1, 0.01, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AutomaticMultiviewRegistration registration;
        registration.setReferenceCloud(scene.clouds[0].get());
        registration.setSourceClouds(c.sources);
        registration.setIterationRounds(c.rounds);
        registration.setSamplingPercentage(c.percentage);
        const auto result = runOn(registration);
        ASSERT_EQ(result.size(), c.registered.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].cloud, c.registered[i]);
            if (c.rounds == 0)
                EXPECT_TRUE(result[i].transformation.isApprox(Eigen::Matrix4d::Identity(), 1e-12));
            else
                EXPECT_FALSE(result[i].transformation.isApprox(Eigen::Matrix4d::Identity(), 1e-9));
        }
    }
}

TEST(AutomaticMultiviewRegistration, SameResultOnAnyThreadCount)
{
    const int defaultThreads = omp_get_max_threads();
    std::vector<Eigen::Matrix4d> first;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        // Enough points for the parallel searches; normals computed by the run.
        Scene scene(6000, false);
        AutomaticMultiviewRegistration registration;
        registration.setReferenceCloud(scene.clouds[0].get());
        registration.setSourceClouds(scene.sources());
        registration.setIterationRounds(2);
        const auto result = runOn(registration);
        ASSERT_EQ(result.size(), 2u);
        for (std::size_t i = 0; i < result.size(); ++i) {
            if (first.size() < result.size())
                first.push_back(result[i].transformation);
            else
                EXPECT_EQ(result[i].transformation, first[i]) << "bit for bit";
        }
    }
    omp_set_num_threads(defaultThreads);
}

TEST(AutomaticMultiviewRegistration, RefusesBadSettings)
{
    Scene scene(100, true);
    struct Case
    {
        const char *name;
        bool reference;
        double percentage;
        double secondPercentage;
        double distance;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no reference", false, 10.0, 10.0, 0.5},
        {"negative share", true, -1.0, 10.0, 0.5},
        {"share not a number", true, nan, 10.0, 0.5},
        {"infinite second share", true, 10.0, inf, 0.5},
        {"negative distance", true, 10.0, 10.0, -0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AutomaticMultiviewRegistration registration;
        if (c.reference)
            registration.setReferenceCloud(scene.clouds[0].get());
        registration.setSourceClouds(scene.sources());
        registration.setSamplingPercentage(c.percentage);
        registration.setSecondSamplingPercentage(c.secondPercentage);
        registration.setMaxCorrespondenceDistance(c.distance);
        EXPECT_THROW(runOn(registration), std::invalid_argument);
    }
}

TEST(AutomaticMultiviewRegistration, PairsWithUndefinedNormalsAreLeftOutAndCounted)
{
    // Every seventh reference normal is not a number: the other pairs still register the scan.
    Scene scene(2000, true);
    auto *reference = scene.clouds[0].get();
    for (std::size_t i = 0; i < reference->size(); i += 7)
        reference->point(i).normalX = std::nanf("");
    AutomaticMultiviewRegistration registration;
    registration.setReferenceCloud(reference);
    registration.setSourceClouds({scene.clouds[1].get()});
    registration.setIterationRounds(3);
    Approximator::Run run;
    StatusLog log(run);
    const auto result = registration.run(run.root());
    ASSERT_EQ(result.size(), 1u);
    const Errors before = errorsOf(Eigen::Matrix4d::Identity(), scene.misplacements[1], SiteCentre);
    const Errors after = errorsOf(result[0].transformation, scene.misplacements[1], SiteCentre);
    EXPECT_LT(after.degrees, before.degrees / 5.0);
    EXPECT_LT(after.shift, before.shift / 5.0);
    const QStringList counted = log.texts.filter(QStringLiteral("pairs with a point or normal that is not a number"));
    ASSERT_EQ(counted.size(), 3) << log.texts.join(" | ").toStdString();
    EXPECT_TRUE(counted[0].startsWith(QStringLiteral("Round 0: "))) << counted[0].toStdString();
    EXPECT_FALSE(log.texts.join(" ").contains(QStringLiteral("solve failed")));
}

TEST(AutomaticMultiviewRegistration, StopsWhenHalted)
{
    Scene scene(500, true);
    AutomaticMultiviewRegistration registration;
    registration.setReferenceCloud(scene.clouds[0].get());
    registration.setSourceClouds(scene.sources());
    Approximator::Run run;
    run.control().stop();
    EXPECT_THROW(registration.run(run.root()), std::runtime_error);
}

TEST(AutomaticMultiviewRegistration, AutzenStrips)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "pointclouds/las/autzen_trim.las");
    HolmvarenPointCloud::Ptr cloud;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    ASSERT_TRUE(cloud);
    Eigen::Vector3d min, max;
    cloud->boundingBox(min, max);
    const double third = (max.x() - min.x()) / 3.0;

    // Two strips overlapping by a third, each its own random half of its
    // points. (Disjoint halves are too sparse for the 0.5 ft pairing
    // distance: the points lie about 3.5 ft apart.)
    std::mt19937 random(58);
    std::bernoulli_distribution half(0.5);
    std::vector<std::size_t> west, east;
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const double x = cloud->point(i).x;
        if (x <= min.x() + 2 * third && half(random))
            west.push_back(i);
        if (x >= min.x() + third && half(random))
            east.push_back(i);
    }
    auto reference = HolmvarenPointCloud::fromIndices(*cloud, west);
    auto source = HolmvarenPointCloud::fromIndices(*cloud, east);
    Eigen::Vector3d eastMin, eastMax;
    source->boundingBox(eastMin, eastMax);
    const Eigen::Vector3d origin(source->origin().x, source->origin().y, source->origin().z);
    const Eigen::Vector3d centre = origin + (eastMin + eastMax) / 2.0;
    // 0.02 degrees about the strip's centre and 0.2 ft.
    const Eigen::Matrix4d misplacement = rigidAbout({0.3, 0.2, 1.0}, 0.02, centre, {0.12, -0.1, 0.12});
    source->transform(HolmvarenCloud::Matrix34d(misplacement.topRows<3>()));

    AutomaticMultiviewRegistration registration;
    registration.setReferenceCloud(reference.get());
    registration.setSourceClouds({source.get()});
    registration.setIterationRounds(10);
    const auto result = runOn(registration);
    ASSERT_EQ(result.size(), 1u);
    const Errors before = errorsOf(Eigen::Matrix4d::Identity(), misplacement, centre);
    const Errors after = errorsOf(result[0].transformation, misplacement, centre);
    std::printf("autzen strips: %.5f deg, %.4f ft before; %.6f deg, %.5f ft after\n", before.degrees, before.shift,
                after.degrees, after.shift);
    EXPECT_LT(after.degrees, 0.002);
    EXPECT_LT(after.shift, 0.02);
}
