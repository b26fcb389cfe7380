#include "camera/BundleCodec.h"

#include "BundleTestSchema.h"
#include "camera/Bundle.h"
#include "camera/LegacyBundle.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/Shutter.h"
#include "camera/SphericalCamera.h"
#include "io/avro/Schema.h"
#include "io/base/DataFile.h"
#include "io/base/FileStreams.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"

#include "tests/common/TestHelpers.h"

#include <Eigen/Geometry>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace korvenda::test;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CameraIntrinsicParameters intrinsic(const QString &model, std::shared_ptr<CameraModel> camera)
{
    CameraIntrinsicParameters p;
    p.camera_make = "Make";
    p.camera_model = model;
    p.lens_make = "LensMake";
    p.lens_model = "Lens";
    p.focal_length = 24.0;
    p.image_size = QSize(6000, 4000);
    p.camera = std::move(camera);
    if (p.camera)
        p.camera->updateIntrinsic();
    return p;
}

// A bundle with every kind of record; numbers chosen so that any mix-up shows.
std::unique_ptr<Bundle> sampleBundle()
{
    auto b = std::make_unique<Bundle>();
    b->local = true;
    b->views[0] = {"IMG_0001.JPG", 0, 0, 0};
    b->views[5] = {QString::fromUtf8("F\xc3\xbcnf/a.b.jpg"), 5, 6, 2};
    auto brown = std::make_shared<PinholeBrownT2>(6000, 4000, nullptr, 4100.5, 2999.5, 1999.5, 0.1, -0.2, 0.03,
                                                  0.004, -0.005);
    brown->setShutter(new RollingShutter);
    brown->setLocked(true);
    b->intrinsics[0] = intrinsic("Adjusted", brown);
    b->intrinsics_prior[0] = intrinsic("Prior", std::make_shared<PinholeBrownT2>(6000, 4000, 4000, 2999.5, 1999.5));
    b->intrinsics_prior[2] = intrinsic(
        "Fisheye", std::make_shared<PinholeFisheye>(6000, 4000, nullptr, 2000, 3000, 2000, 0.1, 0.2, 0.3, 0.4));
    b->intrinsics[3] = intrinsic("AdjustedOnly", std::make_shared<PinholeBrownT2>(100, 80, 90, 49.5, 39.5));

    Eigen::Matrix3d rotation;
    rotation << 0.36, 0.48, -0.8, -0.8, 0.6, 0.0, 0.48, 0.64, 0.6;
    Pose pose(rotation, Eigen::Vector3d(1.5, -2.25, 300.125));
    pose.motion() = Pose::Motion(Eigen::AngleAxisd(0.01, Eigen::Vector3d(0, 0.6, 0.8)), Eigen::Vector3d(0.1, 0.2, 0.3));
    b->poses[6] = pose;
    b->poses[0] = Pose();

    PosePrior prior(0);
    prior.setPosition(10, 20, 30);
    prior.setPositionPrecision(0.02, 0.05);
    prior.setRotation(45, -80, 2, 1.5);
    prior.setOffset(0.1, 0.2, 0.3, 1, 2, 3);
    prior.height_above_ground_level = 55;
    prior.sensor_readout_time = 0.03;
    prior.target_distance = 0.0;
    prior.motion.center = Eigen::Vector3d(1, 2, 3);
    b->poses_prior[0] = prior;
    prior.target_distance = 12.5;
    b->poses_prior[6] = prior;

    Bundle::GroundControlPoint gcp;
    gcp.position = Eigen::Vector3d(7, 8, 9);
    gcp.observations[0] = {Eigen::Vector2d(100.25, 200.5), true, false};
    gcp.observations[5] = {Eigen::Vector2d(-1, 3), false, true};
    b->ground_control_points[1] = gcp;
    b->ground_control_points[2] = Bundle::GroundControlPoint(); // NaN position, no observations

    const auto gcpPrior = [&](Bundle::Id id, const char *name, AbstractGCPParameters *parameters, bool control) {
        Bundle::GroundControlPointPrior &p = b->ground_control_points_prior[id];
        p.position = Eigen::Vector3d(double(id), 2.0 * id, 3.0 * id);
        p.name = name;
        p.control = control;
        p.parameters.reset(parameters);
    };
    gcpPrior(1, "circle", new CircleGCPParameters(0.5), false);
    gcpPrior(2, "square", new SquareTagGCPParameters(0.5), true);
    gcpPrior(3, "april", new AprilTagGCPParameters, false);
    gcpPrior(4, "manual", new ManualTagGCPParameters, true);
    gcpPrior(5, "none", nullptr, false);

    Bundle::Landmark landmark;
    landmark.position = Eigen::Vector3d(-4, 5, -6);
    landmark.color = {{250, 128, 3}};
    landmark.observations[0] = {Eigen::Vector2d(10.5, 20.5), 77, 2.5f};
    landmark.observations[5] = {Eigen::Vector2d(11.5, 21.5), 78, 3.25f};
    b->landmarks[9] = landmark;
    return b;
}

void expectSameIntrinsics(const std::map<Bundle::Id, CameraIntrinsicParameters> &a,
                          const std::map<Bundle::Id, CameraIntrinsicParameters> &b, bool withZoom)
{
    ASSERT_EQ(a.size(), b.size());
    for (const auto &[id, p] : a) {
        CameraIntrinsicParameters expected = p;
        if (!withZoom)
            expected.digital_zoom_ratio = 0.0;
        EXPECT_TRUE(b.at(id).sameAs(expected)) << id;
    }
}

// Compares what both formats keep: everything but the GCP target kinds, the
// zoom ratio and the target distance, which the callers check themselves.
void expectSameBundle(const Bundle &a, const Bundle &b)
{
    EXPECT_EQ(a.local, b.local);
    ASSERT_EQ(a.views.size(), b.views.size());
    for (const auto &[id, v] : a.views) {
        const Bundle::View &w = b.views.at(id);
        EXPECT_EQ(v.image_path, w.image_path);
        EXPECT_EQ(v.id_view, w.id_view);
        EXPECT_EQ(v.id_pose, w.id_pose);
        EXPECT_EQ(v.id_intrinsic, w.id_intrinsic);
    }
    ASSERT_EQ(a.poses.size(), b.poses.size());
    for (const auto &[id, p] : a.poses) {
        const Pose &q = b.poses.at(id);
        EXPECT_EQ(p.rotation(), q.rotation());
        EXPECT_EQ(p.center(), q.center());
        EXPECT_LT((p.motion().rotation.toRotationMatrix() - q.motion().rotation.toRotationMatrix()).norm(), 1e-12);
        EXPECT_EQ(p.motion().center, q.motion().center);
    }
    ASSERT_EQ(a.poses_prior.size(), b.poses_prior.size());
    for (const auto &[id, p] : a.poses_prior) {
        const PosePrior &q = b.poses_prior.at(id);
        EXPECT_EQ(q.viewId, id);
        EXPECT_EQ(p.position, q.position);
        EXPECT_EQ(p.position_precision, q.position_precision);
        EXPECT_EQ(p.position_offset, q.position_offset);
        EXPECT_EQ(p.yaw, q.yaw);
        EXPECT_EQ(p.pitch, q.pitch);
        EXPECT_EQ(p.roll, q.roll);
        EXPECT_EQ(p.angle_precision, q.angle_precision);
        EXPECT_EQ(p.yaw_relative, q.yaw_relative);
        EXPECT_EQ(p.pitch_relative, q.pitch_relative);
        EXPECT_EQ(p.roll_relative, q.roll_relative);
        EXPECT_EQ(p.height_above_ground_level, q.height_above_ground_level);
        EXPECT_EQ(p.sensor_readout_time, q.sensor_readout_time);
        EXPECT_EQ(p.motion.center, q.motion.center);
    }
    ASSERT_EQ(a.ground_control_points.size(), b.ground_control_points.size());
    for (const auto &[id, g] : a.ground_control_points) {
        const Bundle::GroundControlPoint &h = b.ground_control_points.at(id);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(g.position[i] == h.position[i] || (std::isnan(g.position[i]) && std::isnan(h.position[i])));
        ASSERT_EQ(g.observations.size(), h.observations.size());
        for (const auto &[view, o] : g.observations) {
            EXPECT_EQ(o.position, h.observations.at(view).position);
            EXPECT_EQ(o.enabled, h.observations.at(view).enabled);
            EXPECT_EQ(o.automatic, h.observations.at(view).automatic);
        }
    }
    ASSERT_EQ(a.ground_control_points_prior.size(), b.ground_control_points_prior.size());
    for (const auto &[id, g] : a.ground_control_points_prior) {
        EXPECT_EQ(g.position, b.ground_control_points_prior.at(id).position);
        EXPECT_EQ(g.name, b.ground_control_points_prior.at(id).name);
        EXPECT_EQ(g.control, b.ground_control_points_prior.at(id).control);
        EXPECT_TRUE(b.ground_control_points_prior.at(id).parameters) << "every prior read back has parameters";
    }
    ASSERT_EQ(a.landmarks.size(), b.landmarks.size());
    for (const auto &[id, l] : a.landmarks) {
        const Bundle::Landmark &m = b.landmarks.at(id);
        EXPECT_EQ(l.position, m.position);
        EXPECT_EQ(l.color, m.color);
        ASSERT_EQ(l.observations.size(), m.observations.size());
        for (const auto &[view, o] : l.observations) {
            EXPECT_EQ(o.position, m.observations.at(view).position);
            EXPECT_EQ(o.id_feature, m.observations.at(view).id_feature);
            EXPECT_EQ(o.scale, m.observations.at(view).scale);
        }
    }
}

double sizeOfPrior(const Bundle &b, Bundle::Id id)
{
    return AbstractGCPParameters::sizeOf(b.ground_control_points_prior.at(id).parameters.get());
}

AbstractGCPParameters::TargetType kindOfPrior(const Bundle &b, Bundle::Id id)
{
    return b.ground_control_points_prior.at(id).parameters->targetType();
}

void writeBundleFile(const QString &path, const Bundle &bundle)
{
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, 0, nullptr),
                                 avro::compileJsonSchemaFromString(kBundleTestSchema),
                                 [&](HolmvarenAvro::CachingEncoder &e) { encodeBundle(e, bundle); });
}

void readBundleFile(const QString &path, Bundle &bundle)
{
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr),
                                avro::compileJsonSchemaFromString(kBundleTestSchema),
                                [&](HolmvarenAvro::CachingDecoder &d) { decodeBundle(d, bundle); });
}

TEST(BundleCodecTest, ContainerRoundTripKeepsEveryRecord)
{
    const std::unique_ptr<Bundle> bundle = sampleBundle();
    bundle->intrinsics_prior[2].digital_zoom_ratio = 1.5;
    bundle->intrinsics[4] = intrinsic("Spherical", std::make_shared<SphericalCamera>(4000, 2000));
    bundle->poses_prior[7] = bundle->poses_prior[0];
    bundle->poses_prior[7].target_distance = kNaN;
    TempDir dir;
    writeBundleFile(dir.filePath("bundle.Kvp"), *bundle);

    Bundle read;
    read.views[42] = {"stale", 42, 42, 42};
    read.landmarks[1].position = Eigen::Vector3d::Ones();
    readBundleFile(dir.filePath("bundle.Kvp"), read);
    EXPECT_EQ(read.views.count(42), 0u) << "decoding replaces what the bundle held";
    EXPECT_EQ(read.landmarks.count(1), 0u);

    EXPECT_FALSE(read.intrinsics.at(4).camera) << "a spherical camera has no stored form";
    bundle->intrinsics[4].camera.reset();
    expectSameIntrinsics(bundle->intrinsics, read.intrinsics, true);
    expectSameIntrinsics(bundle->intrinsics_prior, read.intrinsics_prior, true);
    EXPECT_TRUE(dynamic_cast<RollingShutter *>(read.intrinsics.at(0).camera->shutter()));
    expectSameBundle(*bundle, read);
    EXPECT_TRUE(std::isnan(read.poses_prior.at(0).target_distance)) << "0 means no target distance";
    EXPECT_TRUE(std::isnan(read.poses_prior.at(7).target_distance));
    EXPECT_EQ(read.poses_prior.at(6).target_distance, 12.5);
    EXPECT_EQ(kindOfPrior(read, 1), AbstractGCPParameters::Circle);
    EXPECT_EQ(sizeOfPrior(read, 1), 0.5);
    EXPECT_EQ(kindOfPrior(read, 2), AbstractGCPParameters::Square);
    EXPECT_EQ(sizeOfPrior(read, 2), 0.5);
    EXPECT_EQ(kindOfPrior(read, 3), AbstractGCPParameters::AprilTag);
    EXPECT_EQ(kindOfPrior(read, 4), AbstractGCPParameters::Manual);
    EXPECT_EQ(kindOfPrior(read, 5), AbstractGCPParameters::Circle);
    EXPECT_EQ(sizeOfPrior(read, 5), kDefaultGcpTargetSize);
}

TEST(BundleCodecTest, PythonReadsTheBundleRecord)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    const QString script = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)
datum['bundle']['landmarks']['items'][0]['value']['color'] = list(datum['bundle']['landmarks']['items'][0]['value']['color'])
print(json.dumps(datum['bundle']).replace('NaN', 'null'))
)");
    const std::unique_ptr<Bundle> bundle = sampleBundle();
    TempDir dir;
    writeBundleFile(dir.filePath("bundle.Kvp"), *bundle);
    QByteArray output, error;
    ASSERT_EQ(runTool(python, {"-c", script, dir.filePath("bundle.Kvp")}, &output, &error), 0) << error.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(output).object();
    ASSERT_FALSE(root.isEmpty()) << output.toStdString();

    const QJsonArray views = root["views"].toObject()["items"].toArray();
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[1].toObject()["key"].toInt(), 5);
    EXPECT_EQ(views[1].toObject()["value"].toObject()["image_path"].toString(), bundle->views[5].image_path);
    const QJsonObject pose = root["poses"].toObject()["items"].toArray()[1].toObject()["value"].toObject();
    EXPECT_EQ(pose["rotation"].toObject()["m01"].toDouble(), 0.48) << "row after row";
    EXPECT_EQ(pose["rotation"].toObject()["m10"].toDouble(), -0.8);
    const QJsonArray priors = root["ground_control_points_prior"].toObject()["items"].toArray();
    const QJsonObject circle = priors[0].toObject()["value"].toObject();
    EXPECT_EQ(circle["diameter"].toDouble(), 0.5);
    EXPECT_EQ(circle["parameters"].toObject()["diameter"].toDouble(), 0.5);
    const QJsonObject square = priors[1].toObject()["value"].toObject();
    EXPECT_EQ(square["diameter"].toDouble(), 0.0);
    EXPECT_EQ(square["parameters"].toObject()["size"].toDouble(), 0.5);
    EXPECT_TRUE(priors[4].toObject()["value"].toObject()["parameters"].isNull());
    const QJsonObject landmark = root["landmarks"].toObject()["items"].toArray()[0].toObject()["value"].toObject();
    EXPECT_EQ(landmark["color"].toArray(), (QJsonArray{250, 128, 3}));
    EXPECT_EQ(root["local"].toBool(), true);
}

TEST(BundleCodecTest, OlderFilesWithoutTargetParametersReadCircles)
{
    // An older schema: no "parameters" in the GCP priors, no "target_distance".
    std::string older = kBundleTestSchema;
    const std::string parameters = R"(,{"name":"parameters")";
    const size_t from = older.find(parameters);
    ASSERT_NE(from, std::string::npos);
    const std::string end = R"("default":null})";
    older.erase(from, older.find(end, from) + end.size() - from);
    const std::string distance = R"(,{"name":"target_distance","type":"double","default":0.0})";
    older.erase(older.find(distance), distance.size());

    TempDir dir;
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(dir.filePath("old.Kvp"), 0, nullptr),
                                 avro::compileJsonSchemaFromString(older), [](HolmvarenAvro::CachingEncoder &e) {
                                     for (int map = 0; map < 6; ++map) {
                                         e.arrayStart();
                                         e.arrayEnd();
                                     }
                                     e.arrayStart();
                                     e.setItemCount(1);
                                     e.startItem();
                                     e.encodeLong(7);
                                     for (double v : {1.0, 2.0, 3.0})
                                         e.encodeDouble(v);
                                     e.encodeString("P7");
                                     e.encodeDouble(0.9);
                                     e.encodeBool(true);
                                     e.arrayEnd();
                                     e.arrayStart();
                                     e.arrayEnd();
                                     e.encodeBool(false);
                                 });
    Bundle read;
    readBundleFile(dir.filePath("old.Kvp"), read);
    ASSERT_EQ(read.ground_control_points_prior.size(), 1u);
    EXPECT_EQ(read.ground_control_points_prior.at(7).name, "P7");
    EXPECT_TRUE(read.ground_control_points_prior.at(7).control);
    EXPECT_EQ(kindOfPrior(read, 7), AbstractGCPParameters::Circle);
    EXPECT_EQ(sizeOfPrior(read, 7), kDefaultGcpTargetSize) << "the stored diameter is not used";
}

TEST(BundleCodecTest, RenderedObjectFields)
{
    Bundle bundle;
    bundle.name = "Points";
    bundle.rendered = true;
    TempDir dir;
    const char *const schema = R"({"type": "record", "name": "Project", "fields": [
        {"name": "_types", "type": ["null"]}, {"name": "name", "type": "string"}, {"name": "rendered", "type": "boolean"}]})";
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(dir.filePath("r.Kvp"), 0, nullptr),
        avro::compileJsonSchemaFromString(schema),
        [&](HolmvarenAvro::CachingEncoder &e) { encodeRenderedObject(e, bundle); });
    Bundle read;
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(dir.filePath("r.Kvp"), nullptr),
                                avro::compileJsonSchemaFromString(schema),
                                [&](HolmvarenAvro::CachingDecoder &d) { decodeRenderedObject(d, read); });
    EXPECT_EQ(read.name, "Points");
    EXPECT_TRUE(read.rendered);
}

std::vector<uint8_t> legacyBytes(const Bundle *bundle)
{
    LegacyBufferBuilder builder;
    builder.finish(writeBundleFlatBuffers(builder, bundle));
    return std::vector<uint8_t>(builder.data(), builder.data() + builder.size());
}

std::shared_ptr<Bundle> readLegacy(const std::vector<uint8_t> &bytes)
{
    LegacyBufferVerifier verifier(bytes.data(), bytes.size(), 256, std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(verifier.verifyBuffer(verifyLegacyBundle));
    std::shared_ptr<Bundle> bundle;
    readBundleFlatBuffers(bundle, LegacyBufferTable::root(bytes.data()));
    return bundle;
}

TEST(LegacyBundleTest, RoundTripKeepsWhatTheTableHolds)
{
    const std::unique_ptr<Bundle> bundle = sampleBundle();
    bundle->intrinsics_prior[8] = intrinsic("NoCamera", nullptr);
    const std::shared_ptr<Bundle> read = readLegacy(legacyBytes(bundle.get()));
    ASSERT_TRUE(read);

    EXPECT_EQ(read->intrinsics_prior.count(8), 0u) << "a prior without camera writes no prior";
    bundle->intrinsics_prior.erase(8);
    // The adjusted record takes its texts from the prior of the same id.
    bundle->intrinsics[0].copyFieldsFrom(bundle->intrinsics_prior[0]);
    expectSameIntrinsics(bundle->intrinsics, read->intrinsics, false);
    expectSameIntrinsics(bundle->intrinsics_prior, read->intrinsics_prior, false);
    EXPECT_EQ(read->intrinsics.count(2), 0u) << "prior only";
    expectSameBundle(*bundle, *read);
    for (Bundle::Id id = 1; id <= 5; ++id)
        EXPECT_EQ(kindOfPrior(*read, id), AbstractGCPParameters::Circle) << id;
    EXPECT_EQ(sizeOfPrior(*read, 1), 0.5);
    EXPECT_EQ(sizeOfPrior(*read, 2), 0.0) << "a square target keeps no size here";
    EXPECT_TRUE(std::isnan(read->poses_prior.at(6).target_distance));
    EXPECT_TRUE(dynamic_cast<RollingShutter *>(read->intrinsics.at(0).camera->shutter()));
}

TEST(LegacyBundleTest, EmptyAbsentAndUnwritableBundles)
{
    Bundle empty;
    const std::shared_ptr<Bundle> read = readLegacy(legacyBytes(&empty));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->views.empty());
    EXPECT_FALSE(read->local);

    LegacyBufferBuilder builder;
    EXPECT_EQ(writeBundleFlatBuffers(builder, nullptr), 0u);

    std::shared_ptr<Bundle> existing = std::make_shared<Bundle>();
    existing->views[1] = {"x", 1, 1, 1};
    int changes = 0;
    QObject::connect(existing.get(), &Bundle::bundleChanged, [&] { ++changes; });
    readBundleFlatBuffers(existing, LegacyBufferTable());
    EXPECT_TRUE(existing->views.empty());
    EXPECT_EQ(changes, 1);
    std::shared_ptr<Bundle> none;
    readBundleFlatBuffers(none, LegacyBufferTable());
    EXPECT_FALSE(none);

    Bundle spherical;
    spherical.intrinsics[0] = intrinsic("360", std::make_shared<SphericalCamera>(100, 50));
    LegacyBufferBuilder failing;
    EXPECT_THROW(writeBundleFlatBuffers(failing, &spherical), std::logic_error);
}

TEST(LegacyBundleTest, VerifierRefusesTruncatedBuffers)
{
    const std::unique_ptr<Bundle> bundle = sampleBundle();
    const std::vector<uint8_t> bytes = legacyBytes(bundle.get());
    for (size_t cut : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 24}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        LegacyBufferVerifier verifier(part.data(), part.size());
        EXPECT_FALSE(verifier.verifyBuffer(verifyLegacyBundle)) << cut;
    }
}

} // namespace
