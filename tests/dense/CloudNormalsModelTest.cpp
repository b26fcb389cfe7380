#include "dense/CloudNormalsCalculator.h"

#include "crs/CsHandler.h"
#include "dense/PointCloudRandomSampling.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/common/TestHelpers.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// The points of the middle part (a third of the extent in x and in y) of a cloud.
HolmvarenPointCloud::Ptr middlePart(const HolmvarenPointCloud &cloud)
{
    Eigen::Vector3d low, high;
    cloud.boundingBox(low, high);
    const Eigen::Vector3d half = (high - low) / 6.0;
    HolmvarenCloud::IndexList kept;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const PointXYZRGBL &p = cloud.point(i);
        if (std::abs(p.x - (low.x() + 3 * half.x())) < half.x() && std::abs(p.y - (low.y() + 3 * half.y())) < half.y())
            kept.push_back(i);
    }
    return HolmvarenPointCloud::fromIndices(cloud, kept);
}

} // namespace

// Our normals beside open3d's (20 nearest points) on the drone survey's dense
// cloud: the same planes, and oriented upward on this terrain.
TEST(CloudNormalsCalculatorOnModel, AgreesWithOpen3dAndPointsUp)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "photos/brighton_beach/model.laz");
    KORVENDA_PYTHON_OR_SKIP(python, "open3d", "numpy");
    HolmvarenPointCloud::Ptr full;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), full, path, nullptr, CsHandler::defaultHandler());
    ASSERT_TRUE(full);
    const auto cloud = middlePart(*full);
    full.reset();
    ASSERT_GT(cloud->size(), 50000u);

    CloudNormalsCalculator calculator(cloud.get(), 7);
    PointCloudRandomSampling sampling(cloud.get());
    sampling.setPercentage(10);
    calculator.setIndices(sampling.sampleIndices());
    calculator.run(nullptr);

    korvenda::test::TempDir dir;
    QByteArray positions;
    for (std::size_t i = 0; i < cloud->size(); ++i)
        positions.append(reinterpret_cast<const char *>(&cloud->point(i).x), 3 * sizeof(float));
    korvenda::test::writeFile(dir.filePath("xyz.bin"), positions);
    const QString script = QStringLiteral(
        "import sys, numpy, open3d\n"
        "xyz = numpy.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 3).astype(numpy.float64)\n"
        "pc = open3d.geometry.PointCloud(open3d.utility.Vector3dVector(xyz))\n"
        "pc.estimate_normals(open3d.geometry.KDTreeSearchParamKNN(20))\n"
        "numpy.asarray(pc.normals).astype('<f4').tofile(sys.argv[2])\n");
    QByteArray errors;
    // Spinning peer threads only slow a shared machine down.
    qputenv("OMP_NUM_THREADS", "2");
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, dir.filePath("xyz.bin"), dir.filePath("n.bin")}, nullptr,
                                      &errors),
              0)
        << errors.toStdString();
    const QByteArray theirs = korvenda::test::readFile(dir.filePath("n.bin"));
    ASSERT_EQ(std::size_t(theirs.size()), cloud->size() * 3 * sizeof(float));
    const auto *peer = reinterpret_cast<const float *>(theirs.constData());

    std::vector<double> angles;
    std::size_t up = 0;
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const PointXYZRGBL &p = cloud->point(i);
        const Eigen::Vector3d ours(p.normalX, p.normalY, p.normalZ);
        const Eigen::Vector3d other(peer[3 * i], peer[3 * i + 1], peer[3 * i + 2]);
        angles.push_back(std::acos(std::min(1.0, std::abs(ours.dot(other.normalized())))) * 180.0 / M_PI);
        up += p.normalZ > 0.0f ? 1 : 0;
    }
    std::nth_element(angles.begin(), angles.begin() + std::ptrdiff_t(angles.size() / 2), angles.end());
    const double median = angles[angles.size() / 2];
    RecordProperty("median_angle_degrees", std::to_string(median));
    EXPECT_LT(median, 3.0);
    EXPECT_GE(double(up) / double(cloud->size()), 0.995) << up << " of " << cloud->size() << " point up";
}
