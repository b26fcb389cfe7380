#include "camera/CameraParameters.h"

#include "camera/CameraCalibrations.h"
#include "camera/LegacyCamera.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "camera/Shutter.h"
#include "camera/SphericalCamera.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"

#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace {

using namespace korvenda::test;

// Reads a container with python3-avro and prints the datum as JSON.
const QString kReadContainer = pythonContainerReader(R"(
print(json.dumps(avro.io.DatumReader(schema).read(decoder)))
)");

struct CameraCase
{
    const char *name;
    std::function<std::shared_ptr<CameraModel>()> make;
    const char *recordKey; // a field only this branch has, or "" for null
};

std::shared_ptr<CameraModel> finish(std::shared_ptr<CameraModel> camera)
{
    camera->setShutter(new RollingShutter);
    camera->setLocked(true);
    camera->updateIntrinsic();
    return camera;
}

const CameraCase kCameraCases[] = {
    {"Pinhole", [] { return finish(std::make_shared<Pinhole>(640, 480, nullptr, 500.5, 320.25, 240.75)); }, ""},
    {"PinholeRadialK1",
     [] { return finish(std::make_shared<PinholeRadialK1>(640, 480, nullptr, 501, 321, 241, -0.05)); }, "k1"},
    {"PinholeRadialK3",
     [] { return finish(std::make_shared<PinholeRadialK3>(640, 480, nullptr, 502, 322, 242, 0.01, -0.02, 0.003)); },
     "k3"},
    {"PinholeFisheye",
     [] {
         return finish(
             std::make_shared<PinholeFisheye>(640, 480, nullptr, 503, 323, 243, 0.01, 0.002, 0.0003, 0.00004));
     },
     "k4"},
    {"PinholeBrownT2",
     [] {
         return finish(std::make_shared<PinholeBrownT2>(640, 480, nullptr, 504, 324, 244, 0.1, -0.2, 0.3, 0.004,
                                                        -0.005));
     },
     "t2"},
};

class CameraParametersRoundTrip : public ::testing::TestWithParam<CameraCase>
{
};

TEST_P(CameraParametersRoundTrip, ContainerKeepsEveryValue)
{
    CameraIntrinsicParameters parameters;
    parameters.camera_make = QString::fromUtf8("Kamera\xc3\xa4");
    parameters.lens_model = "Lens 1";
    parameters.focal_length = 8.8;
    parameters.digital_zoom_ratio = 1.5;
    parameters.image_size = QSize(5472, 3648);
    parameters.camera = GetParam().make();
    TempDir dir;
    const QString path = dir.filePath("camera.Kvcamera");
    writeCameraParameters(path, parameters);

    const auto read = readCameraParameters(path);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->sameAs(parameters)) << "texts, numbers and camera";
    EXPECT_EQ(read->camera->typeName(), GetParam().name);
    EXPECT_TRUE(dynamic_cast<RollingShutter *>(read->camera->shutter()));
    EXPECT_TRUE(read->camera->intrinsic());

    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    QByteArray output, error;
    ASSERT_EQ(runTool(python, {"-c", kReadContainer, path}, &output, &error), 0) << error.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(output).object();
    const QJsonObject intrinsics = root["intrinsics"].toObject();
    EXPECT_EQ(intrinsics["camera_make"].toString(), parameters.camera_make);
    EXPECT_EQ(intrinsics["focal_length"].toDouble(), 8.8);
    EXPECT_EQ(intrinsics["digital_zoom_ratio"].toDouble(), 1.5);
    const QJsonObject camera = intrinsics["camera"].toObject()["BundleCameraUnion"].toObject();
    EXPECT_EQ(camera["shutter_type"].toString(), "RollingShutter");
    EXPECT_EQ(camera["locked"].toBool(), true);
    EXPECT_EQ(camera["image_size"].toObject()["width"].toInt(), 640);
    const QString key = GetParam().recordKey;
    if (!key.isEmpty()) {
        EXPECT_TRUE(camera.contains(key)) << output.toStdString();
    }
    EXPECT_EQ(camera.contains("k4"), key == "k4") << "a fisheye is never written as another branch";
    EXPECT_EQ(camera.contains("t1"), key == "t2");
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraParametersRoundTrip, ::testing::ValuesIn(kCameraCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CameraParametersTest, CameraWithoutAvroFormAndDefaultsSurvive)
{
    CameraIntrinsicParameters spherical;
    spherical.camera_model = "360";
    spherical.camera = std::make_shared<SphericalCamera>(4000, 2000);
    CameraIntrinsicParameters empty;
    TempDir dir;
    writeCameraParameters(dir.filePath("s.Kvcamera"), spherical);
    writeCameraParameters(dir.filePath("e.Kvcamera"), empty);

    const auto s = readCameraParameters(dir.filePath("s.Kvcamera"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->camera);
    EXPECT_EQ(s->camera_model, "360");
    const auto e = readCameraParameters(dir.filePath("e.Kvcamera"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->camera_make.isEmpty());
    EXPECT_EQ(e->image_size, QSize(-1, -1));
    EXPECT_FALSE(readCameraParameters(dir.filePath("missing.Kvcamera")));
}

TEST(CameraParametersTest, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const QString path = dir.filePath("c.Kvcamera");
    CameraIntrinsicParameters parameters;
    parameters.camera_make = "Old";
    writeCameraParameters(path, parameters);
    EXPECT_ANY_THROW(writeCameraParameters(dir.filePath("no/such/folder/c.Kvcamera"), parameters));
    EXPECT_EQ(readCameraParameters(path)->camera_make, "Old");
}

QByteArray legacyBuffer(const CameraIntrinsicParameters &parameters)
{
    LegacyBufferBuilder builder;
    builder.finish(writeLegacyCameraParameters(builder, parameters));
    return QByteArray(reinterpret_cast<const char *>(builder.data()), int(builder.size()));
}

TEST(CameraParametersTest, LegacyFilesAreReadAndRewrittenAsContainers)
{
    CameraIntrinsicParameters parameters;
    parameters.camera_make = "DJI";
    parameters.camera_model = "FC6310";
    parameters.digital_zoom_ratio = 2.0; // not in the legacy table
    parameters.image_size = QSize(5472, 3648);
    parameters.camera = std::make_shared<PinholeFisheye>(5472, 3648, nullptr, 3000, 2736, 1824, 0.1, 0, 0.3, 0.4);
    parameters.camera->setLocked(true);
    TempDir dir;
    const QString path = dir.filePath("old.Kvcamera");
    writeFile(path, legacyBuffer(parameters));

    const auto read = readCameraParameters(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->digital_zoom_ratio, 0.0);
    EXPECT_EQ(read->focal_length, 0.0);
    CameraIntrinsicParameters expected = parameters;
    expected.digital_zoom_ratio = 0.0;
    EXPECT_TRUE(read->sameAs(expected));
    EXPECT_TRUE(dynamic_cast<GlobalShutter *>(read->camera->shutter()));

    writeCameraParameters(path, *read);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == QByteArray("kvd\x01", 4)) << "rewritten as a container";
}

TEST(CameraParametersTest, BrokenLegacyBuffersReadAsNothing)
{
    CameraIntrinsicParameters parameters;
    parameters.image_size = QSize(10, 10);
    const QByteArray good = legacyBuffer(parameters);
    TempDir dir;
    const auto readBytes = [&](const QByteArray &bytes) {
        writeFile(dir.filePath("x.Kvcamera"), bytes);
        return readCameraParameters(dir.filePath("x.Kvcamera"));
    };
    EXPECT_TRUE(readBytes(good));
    for (const int64_t root : {int64_t(0), int64_t(-8), int64_t(good.size())}) {
        QByteArray bad = good;
        std::memcpy(bad.data(), &root, 8);
        EXPECT_FALSE(readBytes(bad)) << root;
    }
    EXPECT_FALSE(readBytes(good.left(8)));
    EXPECT_FALSE(readBytes(good.left(good.size() - 9)));
    EXPECT_FALSE(readBytes(QByteArray("kvd\x01 not really a container")));
}

uint16_t lockedSlotOf(const CameraModel &camera)
{
    LegacyBufferBuilder builder;
    builder.finish(cameraToFlatbuffer(builder, camera));
    const auto table = LegacyBufferTable::root(builder.data());
    for (uint16_t slot = 10; slot <= 30; slot += 2) // locked comes before the shutter type
        if (table.fieldPosition(slot) != 0 && table.scalar<uint8_t>(slot, 0) == 1)
            return slot;
    return 0;
}

TEST(LegacyCameraTest, TypesSlotsAndShutters)
{
    PinholeFisheye fisheye(100, 80, nullptr, 90, 49.5, 39.5, 0, 0, 0, 0);
    fisheye.setLocked(true);
    PinholeBrownT2 brownCamera(100, 80, nullptr, 90, 49.5, 39.5, 0, 0, 0, 0, 0);
    brownCamera.setLocked(true);
    EXPECT_EQ(fisheye.getFlatbufferCameraType(), 5);
    EXPECT_EQ(brownCamera.getFlatbufferCameraType(), 4);
    EXPECT_EQ(lockedSlotOf(fisheye), 18);
    EXPECT_EQ(lockedSlotOf(brownCamera), 20);

    // All-zero coefficients write no coefficient field; a rolling shutter survives.
    LegacyBufferBuilder builder;
    std::shared_ptr<CameraModel> rolling = std::make_shared<PinholeRadialK3>(100, 80, nullptr, 90, 49.5, 39.5, 0, 0, 0);
    rolling->setShutter(new RollingShutter);
    int type = -1;
    builder.finish(writeCameraUnion(builder, rolling, type));
    EXPECT_EQ(type, 3);
    const auto table = LegacyBufferTable::root(builder.data());
    for (uint16_t slot : {10, 12, 14})
        EXPECT_EQ(table.fieldPosition(slot), 0u);
    EXPECT_EQ(table.scalar<uint8_t>(18, 0), 2);
    const auto back = readLegacyCamera(3, table);
    ASSERT_TRUE(back);
    EXPECT_TRUE(dynamic_cast<RollingShutter *>(back->shutter()));
    EXPECT_TRUE(cameraModelsEqual(back.get(), rolling.get()));

    LegacyBufferBuilder none;
    EXPECT_EQ(writeCameraUnion(none, nullptr, type), 0u);
    EXPECT_EQ(type, 0);
    EXPECT_THROW(writeCameraUnion(none, std::make_shared<SphericalCamera>(10, 10), type), std::logic_error);
    EXPECT_TRUE(dynamic_cast<GlobalShutter *>(std::unique_ptr<AbstractShutter>(shutterFromLegacyType(3)).get()));
    EXPECT_TRUE(dynamic_cast<GlobalShutter *>(std::unique_ptr<AbstractShutter>(shutterFromLegacyType(0)).get()));
}

TEST(LegacyCameraTest, VerifierRefusesUnknownTypes)
{
    CameraIntrinsicParameters parameters;
    parameters.image_size = QSize(10, 10);
    parameters.camera = std::make_shared<Pinhole>(10, 10, nullptr, 9, 4.5, 4.5);
    QByteArray bytes = legacyBuffer(parameters);
    const auto verify = [&bytes] {
        LegacyBufferVerifier verifier(reinterpret_cast<const uint8_t *>(bytes.constData()), uint64_t(bytes.size()));
        return verifier.verifyBuffer(verifyLegacyCameraParameters);
    };
    EXPECT_TRUE(verify());
    const auto root = LegacyBufferTable::root(reinterpret_cast<const uint8_t *>(bytes.constData()));
    const uint64_t typeField = root.fieldPosition(4);
    ASSERT_NE(typeField, 0u);
    bytes[int(typeField)] = 6;
    EXPECT_FALSE(verify());
    bytes[int(typeField)] = 1;
    const LegacyBufferTable camera = root.table(6);
    const uint64_t shutterType = camera.fieldPosition(12);
    ASSERT_NE(shutterType, 0u);
    bytes[int(shutterType)] = 3;
    EXPECT_FALSE(verify()) << "a shutter type of 3 fails the buffer";
}

TEST(CameraCalibrationsTest, IdentifierFollowsTheFormat)
{
    CameraIntrinsicParameters p;
    p.camera_make = "DJI";
    p.camera_model = "FC6310";
    p.focal_length = 8.8;
    p.image_size = QSize(5472, 3648);
    p.camera = std::make_shared<PinholeBrownT2>(5472, 3648, 3600, 2735.5, 1823.5);
    EXPECT_EQ(cameraIdentifier(p, false), "DJI_FC6310_NA_NA_8.8mm_NaNx_5472x3648");
    EXPECT_EQ(cameraIdentifier(p, true), "DJI_FC6310_NA_NA_8.8mm_NaNx_5472x3648_PinholeBrownT2");
    p.camera.reset();
    p.focal_length = std::numeric_limits<double>::infinity();
    p.digital_zoom_ratio = 1.25;
    EXPECT_EQ(cameraIdentifier(p, true), "DJI_FC6310_NA_NA_NaNmm_1.25x_5472x3648_NA");
}

struct MatchCase
{
    const char *what;
    double entryFocal;
    double entryZoom;
    double queryFocal;
    double queryZoom;
    const char *queryMake;
    bool matches;
};

class CalibrationMatch : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(CalibrationMatch, FollowsTheTolerances)
{
    clearCameraCalibrations();
    const MatchCase &c = GetParam();
    auto entry = std::make_shared<CameraIntrinsicParameters>();
    entry->camera_make = "DJI";
    entry->focal_length = c.entryFocal;
    entry->digital_zoom_ratio = c.entryZoom;
    entry->image_size = QSize(100, 80);
    entry->camera = std::make_shared<PinholeBrownT2>(100, 80, 90, 49.5, 39.5);
    registerCameraCalibration(entry);
    CameraIntrinsicParameters query;
    query.camera_make = c.queryMake;
    query.focal_length = c.queryFocal;
    query.digital_zoom_ratio = c.queryZoom;
    query.image_size = QSize(100, 80);
    EXPECT_EQ(findBuiltinCalibration(query) == entry, c.matches) << c.what;
    clearCameraCalibrations();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(Cases, CalibrationMatch,
                         ::testing::Values(MatchCase{"ratio 0.909", 8.0, 0, 8.8, 0, "DJI", true},
                                           MatchCase{"ratio 0.898", 7.9, 0, 8.8, 0, "DJI", false},
                                           MatchCase{"zoom 0 against 1", 8.8, 0, 8.8, 1, "DJI", true},
                                           MatchCase{"zoom 1 against 0", 8.8, 1, 8.8, 0, "DJI", true},
                                           MatchCase{"zoom 2 against 1", 8.8, 2, 8.8, 1, "DJI", false},
                                           MatchCase{"zero focal against zero", 0, 0, 0, 0, "DJI", true},
                                           MatchCase{"zero focal against 8.8", 0, 0, 8.8, 0, "DJI", false},
                                           MatchCase{"NaN query", 8.8, 0, kNaN, 0, "DJI", true},
                                           MatchCase{"NaN entry", kNaN, 0, 8.8, 0, "DJI", false},
                                           MatchCase{"case of make", 8.8, 0, 8.8, 0, "dji", false}));

TEST(CameraCalibrationsTest, LoadReadsEveryFileAndReportsFailures)
{
    clearCameraCalibrations();
    EXPECT_TRUE(loadBuiltinCameraCalibrations()) << "the shipped folder reads";
    TempDir dir;
    for (int i = 0; i < 5; ++i) {
        CameraIntrinsicParameters p;
        p.camera_make = "Maker";
        p.camera_model = QStringLiteral("M%1").arg(i);
        p.focal_length = 4.5;
        p.image_size = QSize(4000, 3000);
        p.camera = std::make_shared<PinholeBrownT2>(4000, 3000, nullptr, 3000 + i, 1999.5, 1499.5, 0.01 * i, 0, 0, 0,
                                                    0);
        writeCameraParameters(dir.filePath(cameraIdentifier(p, true) + ".Kvcamera"), p);
    }
    CameraIntrinsicParameters noCamera;
    noCamera.camera_make = "Maker";
    noCamera.camera_model = "Bare";
    noCamera.image_size = QSize(4000, 3000);
    writeCameraParameters(dir.filePath("bare.Kvcamera"), noCamera);
    EXPECT_TRUE(loadBuiltinCameraCalibrations(dir.path()));

    writeFile(dir.filePath("broken.Kvcamera"), "not a calibration");
    EXPECT_FALSE(loadBuiltinCameraCalibrations(dir.path()));
    CameraIntrinsicParameters query;
    query.camera_make = "Maker";
    query.camera_model = "M3";
    query.focal_length = 4.5;
    query.image_size = QSize(4000, 3000);
    const auto found = findBuiltinCalibration(query);
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(dynamic_cast<Pinhole &>(*found->camera).focalLength(), 3003);
    query.camera_model = "Bare";
    EXPECT_FALSE(findBuiltinCalibration(query)) << "a calibration without camera is never returned";
    clearCameraCalibrations();
}

} // namespace
