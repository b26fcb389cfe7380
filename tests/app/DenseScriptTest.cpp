#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/app/ProgramFixture.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

using korvenda::test::Program;

namespace {

// Positions in double precision (project coordinates) for nanoflann.
struct Positions
{
    std::vector<Eigen::Vector3d> points;
    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::size_t i, std::size_t d) const { return points[i][int(d)]; }
    template <class Box>
    bool kdtree_get_bbox(Box &) const
    {
        return false;
    }
};

using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Positions>, Positions, 3>;

Positions loadPositions(const QString &path)
{
    HolmvarenPointCloud::Ptr cloud;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    Positions result;
    if (!cloud)
        return result;
    const Origin o = cloud->origin();
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const PointXYZRGBL &p = cloud->point(i);
        result.points.emplace_back(p.x + o.x, p.y + o.y, p.z + o.z);
    }
    return result;
}

double nearestDistance(const Tree &tree, const Eigen::Vector3d &p, std::size_t *index = nullptr)
{
    std::size_t found = 0;
    double squared = 0.0;
    nanoflann::KNNResultSet<double> result(1);
    result.init(&found, &squared);
    tree.findNeighbors(result, p.data(), nanoflann::SearchParams());
    if (index)
        *index = found;
    return std::sqrt(squared);
}

// Point-to-point ICP of moving onto the tree's points, pairs within gate;
// returns the rigid transform (rotation then translation).
Eigen::Isometry3d rigidIcp(const Tree &tree, const Positions &target, const std::vector<Eigen::Vector3d> &moving,
                           double gate)
{
    Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
    for (int iteration = 0; iteration < 30; ++iteration) {
        std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> pairs;
        for (const Eigen::Vector3d &p : moving) {
            const Eigen::Vector3d q = transform * p;
            std::size_t index = 0;
            if (nearestDistance(tree, q, &index) < gate)
                pairs.emplace_back(q, target.points[index]);
        }
        if (pairs.size() < 10)
            break;
        Eigen::Vector3d a = Eigen::Vector3d::Zero(), b = Eigen::Vector3d::Zero();
        for (const auto &[p, q] : pairs) {
            a += p;
            b += q;
        }
        a /= double(pairs.size());
        b /= double(pairs.size());
        Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
        for (const auto &[p, q] : pairs)
            covariance += (p - a) * (q - b).transpose();
        const Eigen::JacobiSVD<Eigen::Matrix3d> svd(covariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
        Eigen::Matrix3d rotation = svd.matrixV() * svd.matrixU().transpose();
        if (rotation.determinant() < 0.0) {
            Eigen::Matrix3d v = svd.matrixV();
            v.col(2) *= -1.0;
            rotation = v * svd.matrixU().transpose();
        }
        Eigen::Isometry3d step = Eigen::Isometry3d::Identity();
        step.linear() = rotation;
        step.translation() = b - rotation * a;
        transform = step * transform;
        if (step.translation().norm() < 1e-4)
            break;
    }
    return transform;
}

} // namespace

// Six overlapping photographs of the drone survey: aligned by the script,
// their dense cloud at the draft level (depth maps of 250 x 187) agrees with
// the survey's published model after a small rigid correction. About a
// minute and a half on three threads, so it runs only when asked for.
TEST_F(Program, DenseScriptMatchesTheSurveyModel)
{
    KORVENDA_SHARED_DATA_OR_SKIP(images, "photos/brighton_beach/images");
    KORVENDA_SHARED_DATA_OR_SKIP(model, "photos/brighton_beach/model.laz");
    if (qEnvironmentVariableIsEmpty("KORVENDA_TEST_BRIGHTON_DENSE"))
        GTEST_SKIP() << "takes over a minute; set KORVENDA_TEST_BRIGHTON_DENSE=1 to run";
    // The photographs are copied: the project writes its temporary folder beside them.
    korvenda::test::TempDir photos;
    for (const char *name : {"DJI_0019.JPG", "DJI_0020.JPG", "DJI_0021.JPG", "DJI_0026.JPG", "DJI_0027.JPG",
                             "DJI_0028.JPG"})
        ASSERT_TRUE(QFile::copy(QDir(images).filePath(name), photos.filePath(name))) << name;
    const QString cloudPath = mHome.filePath("dense.laz");
    const Run result = run({"--script", KORVENDA_SOURCE_DIR "/examples/dense.js", "--", photos.path(), cloudPath,
                            "--epsg", "32615", "--level", "draft", "--threads", "3"},
                           900000);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    std::cout << result.standardOutput.toStdString();
    EXPECT_TRUE(result.standardOutput.contains("oriented 6/6")) << result.standardOutput.toStdString();

    const Positions ours = loadPositions(cloudPath);
    const Positions reference = loadPositions(model);
    ASSERT_GT(ours.points.size(), 1000u);
    ASSERT_GT(reference.points.size(), 100000u);
    Tree tree(3, reference, nanoflann::KDTreeSingleIndexAdaptorParams(20));
    tree.buildIndex();

    const Eigen::Isometry3d correction = rigidIcp(tree, reference, ours.points, 5.0);
    // The correction is the largest move it gives one of our points.
    double shift = 0.0;
    std::size_t within = 0, withinBefore = 0;
    for (const Eigen::Vector3d &p : ours.points) {
        shift = std::max(shift, (correction * p - p).norm());
        withinBefore += nearestDistance(tree, p) < 1.0 ? 1 : 0;
        within += nearestDistance(tree, correction * p) < 1.0 ? 1 : 0;
    }
    const double angle = Eigen::AngleAxisd(correction.linear()).angle() * 180.0 / M_PI;
    const double share = double(within) / double(ours.points.size());
    std::cout << "ICP correction up to " << shift << " m, " << angle << " degrees; within 1 m: "
              << double(withinBefore) / double(ours.points.size()) << " before, " << share << " after" << std::endl;
    EXPECT_LT(shift, 3.0);
    EXPECT_GE(share, 0.9);
}
