#include "camera/LegacyOldBundle.h"

#include "camera/Bundle.h"
#include "camera/LegacyCamera.h"
#include "camera/PinholeBrownT2.h"
#include "crs/FbLoader.h"
#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferVerifier.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using LegacyBuffer::slot;

struct Telemetry
{
    int32_t poseId;
    uint32_t padding;
    double values[10];
};

struct Observation
{
    int32_t viewId;
    float x;
    float y;
};

struct Color
{
    uint8_t r, g, b;
};

struct Float2
{
    float x, y;
};

template <typename T>
uint64_t matrix(LegacyBufferBuilder &b, int rows, int columns, const std::vector<T> &values)
{
    const uint64_t elements = b.createVector(values.data(), values.size());
    const uint64_t start = b.startTable();
    b.addOffset(slot(2), elements);
    b.addScalar<int32_t>(slot(1), columns, 0);
    b.addScalar<int32_t>(slot(0), rows, 0);
    return b.endTable(start);
}

uint64_t string(LegacyBufferBuilder &b, const char *text)
{
    return b.createFlatbufferString(QString::fromUtf8(text));
}

// Root: 0 the old bundle, 1 the telemetry array, 2 the ground-control table.
std::vector<uint8_t> oldProject(const Eigen::Matrix3d &R, const Eigen::Vector3d &t, const char *coordinateSystem)
{
    LegacyBufferBuilder b;
    std::vector<uint64_t> images;
    for (int32_t id = 0; id < 2; ++id) {
        const uint64_t rotation = matrix<double>(b, 3, 3, std::vector<double>(R.data(), R.data() + 9));
        const uint64_t translation = matrix<double>(b, 3, 1, {t.x(), t.y(), t.z()});
        const uint64_t path = string(b, id == 0 ? "IMG_0.JPG" : "IMG_1.JPG");
        const uint64_t start = b.startTable();
        b.addScalar<int32_t>(slot(0), id, 0);
        if (id == 0) {
            b.addScalar<double>(slot(1), 1000.0, 0.0);
            b.addScalar<double>(slot(2), 1002.0, 0.0);
            b.addScalar<double>(slot(3), 320.5, 0.0);
            b.addScalar<double>(slot(4), 240.25, 0.0);
            b.addScalar<double>(slot(6), 0.1, 0.0);
            b.addScalar<double>(slot(10), -0.002, 0.0);
        }
        b.addOffset(slot(11), rotation);
        b.addOffset(slot(12), translation);
        b.addStruct(slot(13), LegacySize{640, 480});
        b.addOffset(slot(14), path);
        images.push_back(b.endTable(start));
    }
    const uint64_t landmarkPosition = matrix<double>(b, 3, 1, {1, 2, 3});
    const Observation observations[] = {{0, 10.5f, 20.5f}, {1, 11.5f, 21.5f}};
    const uint64_t observationVector = b.createStructVector(observations, 2);
    uint64_t start = b.startTable();
    b.addStruct(slot(0), Color{9, 8, 7});
    b.addOffset(slot(1), landmarkPosition);
    b.addOffset(slot(2), observationVector);
    const uint64_t landmark = b.endTable(start);
    const uint64_t imageVector = b.createOffsetVector(images.data(), images.size());
    const uint64_t landmarkVector = b.createOffsetVector(&landmark, 1);
    start = b.startTable();
    b.addOffset(slot(0), imageVector);
    b.addOffset(slot(1), landmarkVector);
    const uint64_t bundle = b.endTable(start);

    const Telemetry telemetry[] = {{1, 0, {100, 200, 300, 0.1, 0.2, 0.3, 10, -80, 2, 1.5}}};
    const uint64_t telemetryVector = b.createStructVector(telemetry, 1);

    std::vector<uint64_t> points;
    for (const char *name : {"A", "B", "A"}) {
        const uint64_t position = matrix<double>(b, 3, 1, {10, 20, 30});
        const uint64_t text = string(b, name);
        start = b.startTable();
        b.addOffset(slot(0), text);
        b.addScalar<uint8_t>(slot(1), name[0] == 'B', 0);
        b.addOffset(slot(2), position);
        points.push_back(b.endTable(start));
    }
    std::vector<uint64_t> gcpObservations;
    for (const char *name : {"A", "nobody", "B"}) {
        const uint64_t text = string(b, name);
        start = b.startTable();
        b.addOffset(slot(0), text);
        b.addScalar<int32_t>(slot(1), 1, 0);
        b.addStruct(slot(2), Float2{5.5f, 6.5f});
        b.addScalar<uint8_t>(slot(3), name[0] == 'A', 0);
        gcpObservations.push_back(b.endTable(start));
    }
    std::vector<uint64_t> corrections;
    for (const char *name : {"B", "ghost"}) {
        const uint64_t correction = matrix<float>(b, 3, 1, {0.5f, 0.25f, -1.0f});
        const uint64_t text = string(b, name);
        start = b.startTable();
        b.addOffset(slot(0), text);
        b.addOffset(slot(1), correction);
        corrections.push_back(b.endTable(start));
    }
    const uint64_t pointVector = b.createOffsetVector(points.data(), points.size());
    const uint64_t gcpObservationVector = b.createOffsetVector(gcpObservations.data(), gcpObservations.size());
    const uint64_t correctionVector = b.createOffsetVector(corrections.data(), corrections.size());
    const uint64_t pointOffset = matrix<double>(b, 3, 1, {1000, 2000, 0});
    const uint64_t telemetryOffset = matrix<double>(b, 3, 1, {1, 1, 1});
    const uint64_t crsText = string(b, coordinateSystem);
    start = b.startTable();
    b.addScalar<double>(slot(0), 0.3, 0.0);
    b.addScalar<uint8_t>(slot(1), 1, 0);
    b.addOffset(slot(6), pointVector);
    b.addOffset(slot(7), gcpObservationVector);
    b.addOffset(slot(8), pointOffset);
    b.addOffset(slot(9), correctionVector);
    b.addOffset(slot(11), crsText);
    b.addOffset(slot(12), telemetryOffset);
    const uint64_t groundControl = b.endTable(start);

    start = b.startTable();
    b.addOffset(slot(0), bundle);
    b.addOffset(slot(1), telemetryVector);
    b.addOffset(slot(2), groundControl);
    b.finish(b.endTable(start));
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

std::shared_ptr<Bundle> readOldProject(const std::vector<uint8_t> &bytes)
{
    LegacyBufferVerifier verifier(bytes.data(), bytes.size());
    EXPECT_TRUE(verifier.verifyBuffer([](LegacyBufferVerifier &v, uint64_t root) {
        return v.verifyTableField(root, slot(0), verifyLegacyOldBundle) &&
               v.verifyVectorField(root, slot(1), kLegacyOldPosePriorSize) &&
               v.verifyTableField(root, slot(2), verifyLegacyOldGroundControl);
    }));
    const LegacyBufferTable root = LegacyBufferTable::root(bytes.data());
    std::shared_ptr<Bundle> bundle;
    readOldBundleFlatBuffers(bundle, root.table(slot(0)), root.vector(slot(1)), root.table(slot(2)));
    return bundle;
}

TEST(LegacyOldBundleTest, ImagesBecomeViewsCamerasAndPoses)
{
    const Eigen::Matrix3d R = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 2).normalized()).toRotationMatrix();
    const Eigen::Vector3d t(1, -2, 3);
    const std::shared_ptr<Bundle> bundle = readOldProject(oldProject(R, t, "EPSG:25832"));
    ASSERT_TRUE(bundle);
    ASSERT_EQ(bundle->views.size(), 2u);
    EXPECT_EQ(bundle->views.at(1).image_path, "IMG_1.JPG");
    ASSERT_EQ(bundle->poses.size(), 1u) << "only the image with focal lengths has a pose";
    EXPECT_LT((bundle->poses.at(0).rotation() - R).norm(), 1e-15) << "stored column after column";
    EXPECT_LT((bundle->poses.at(0).center() + R.transpose() * t).norm(), 1e-12);

    // Same prior camera, but only the first image has an adjusted one: not merged.
    EXPECT_EQ(bundle->intrinsics_prior.size(), 2u);
    EXPECT_EQ(bundle->views.at(1).id_intrinsic, 1u);
    const auto &prior = dynamic_cast<const PinholeBrownT2 &>(*bundle->intrinsics_prior.at(0).camera);
    EXPECT_EQ(prior.focalLength(), 640);
    EXPECT_EQ(prior.principalPointX(), 319.5);
    const auto &adjusted = dynamic_cast<const PinholeBrownT2 &>(*bundle->intrinsics.at(0).camera);
    EXPECT_EQ(adjusted.focalLength(), 1001);
    EXPECT_EQ(adjusted.principalPointY(), 240.25);
    EXPECT_EQ(adjusted.k1(), 0.1);
    EXPECT_EQ(adjusted.t2(), -0.002);
    EXPECT_TRUE(adjusted.intrinsic());
    EXPECT_EQ(bundle->intrinsics.at(0).image_size, QSize(-1, -1));

    const Bundle::Landmark &landmark = bundle->landmarks.at(0);
    EXPECT_EQ(landmark.position, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(landmark.color, (std::array<uint8_t, 3>{{9, 8, 7}}));
    EXPECT_EQ(landmark.observations.at(1).position, Eigen::Vector2d(11.5, 21.5));
    EXPECT_EQ(landmark.observations.at(1).id_feature, std::numeric_limits<Bundle::Id>::max());
    EXPECT_EQ(landmark.observations.at(1).scale, 1.0f);
}

TEST(LegacyOldBundleTest, TelemetryAndGroundControl)
{
    ASSERT_TRUE(crs::loadEpsgDatabase());
    const std::shared_ptr<Bundle> bundle =
        readOldProject(oldProject(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), "EPSG:25832"));
    ASSERT_TRUE(bundle);
    const PosePrior &prior = bundle->poses_prior.at(1);
    EXPECT_EQ(prior.viewId, 1u);
    EXPECT_EQ(prior.position, Eigen::Vector3d(101, 201, 301)) << "with the telemetry offset";
    EXPECT_EQ(prior.position_precision, Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(prior.yaw, 10);
    EXPECT_EQ(prior.pitch, -80);
    EXPECT_EQ(prior.angle_precision, 1.5);
    EXPECT_EQ(prior.pitch_relative, -90.0);

    ASSERT_EQ(bundle->ground_control_points_prior.size(), 3u);
    EXPECT_EQ(bundle->ground_control_points_prior.at(0).position, Eigen::Vector3d(1010, 2020, 30));
    EXPECT_TRUE(bundle->ground_control_points_prior.at(1).control);
    EXPECT_EQ(AbstractGCPParameters::sizeOf(bundle->ground_control_points_prior.at(2).parameters.get()), 0.3);
    // "A" names points 0 and 2: the later id wins; unknown names are skipped, not taken for point 0.
    ASSERT_EQ(bundle->ground_control_points.size(), 2u);
    EXPECT_EQ(bundle->ground_control_points.count(0), 0u);
    const auto &a = bundle->ground_control_points.at(2);
    EXPECT_TRUE(std::isnan(a.position.x()));
    EXPECT_EQ(a.observations.at(1).position, Eigen::Vector2d(5.5, 6.5));
    EXPECT_TRUE(a.observations.at(1).enabled);
    const auto &b = bundle->ground_control_points.at(1);
    EXPECT_EQ(b.position, Eigen::Vector3d(1009.5, 2019.75, 31));
    EXPECT_FALSE(b.observations.at(1).enabled);
    EXPECT_TRUE(bundle->local);

    for (const char *none : {"", "EPSG:999999", "SR-ORG:1", "EPSG:25832 "})
        EXPECT_FALSE(readOldProject(oldProject(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), none))->local)
            << none;
    EXPECT_TRUE(readOldProject(oldProject(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), "SR-ORG:7096"))->local);
}

TEST(LegacyOldBundleTest, MatricesOfOtherShapes)
{
    LegacyBufferBuilder b;
    b.finish(matrix<double>(b, 3, 2, {1, 2, 3, 4, 5, 6}));
    double values[3] = {0, 0, 0};
    EXPECT_TRUE(readLegacyMatrix(LegacyBufferTable::root(b.data()), values, 3));
    EXPECT_EQ(values[0], 4) << "the last column remains";
    EXPECT_EQ(values[2], 6);

    LegacyBufferBuilder shortOne;
    shortOne.finish(matrix<double>(shortOne, 3, 1, {1, 2}));
    EXPECT_FALSE(readLegacyMatrix(LegacyBufferTable::root(shortOne.data()), values, 3));
    EXPECT_EQ(values[0], 4) << "unchanged";
    EXPECT_FALSE(readLegacyMatrix(LegacyBufferTable(), values, 3));
}

TEST(LegacyOldBundleTest, MatrixShapeBeyondItsElementsIsRefusedBeforeAllocating)
{
    // A damaged column count must not make the reader reserve gigabytes.
    LegacyBufferBuilder b;
    b.finish(matrix<double>(b, 3, std::numeric_limits<int32_t>::max(), {1, 2, 3}));
    double values[3] = {7, 7, 7};
    bool read = true;
    ASSERT_NO_THROW(read = readLegacyMatrix(LegacyBufferTable::root(b.data()), values, 3));
    EXPECT_FALSE(read);
    EXPECT_EQ(values[0], 7) << "unchanged";
}

} // namespace
