// The older project file ".Kvproject" through HolmvarenProject's load and save.
#include "model/HolmvarenProject.h"

#include "camera/Bundle.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "camera/Pinhole.h"
#include "core/Approximator.h"
#include "crs/FbLoader.h"
#include "crs/HolmvarenCRS.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/ProjectTable.h"
#include "tests/common/TestHelpers.h"
#include "tests/model/ProjectTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace {

using korvenda::test::filledImage;
using korvenda::test::readFile;
using korvenda::test::recordBytes;
using korvenda::test::richProject;
using korvenda::test::smallMesh;
using korvenda::test::TempDir;
using korvenda::test::writeFile;
using Data = HolmvarenGeometryData;

QString translated(const char *key)
{
    return QCoreApplication::translate("HolmvarenProject", key);
}

// Adds what the older form holds beyond richProject: a textured mesh, point
// classes and history, texts, circles, points and measurements, a pose and
// intrinsics, a backup bundle and a disabled image.
void addLegacyContent(HolmvarenProject &project)
{
    HolmvarenImageSet &images = *project.imageSet();
    images.imageMetadata(1)->info().reset(); // photo metadata has no legacy form
    images.imageMetadata(0)->setEnabled(false);
    Bundle &bundle = *images.bundle();
    CameraIntrinsicParameters intrinsic;
    intrinsic.camera = std::make_shared<Pinhole>(4000, 3000, nullptr, 3500.0, 2000.0, 1500.0);
    intrinsic.image_size = QSize(4000, 3000);
    intrinsic.camera_make = QStringLiteral("DJI");
    bundle.intrinsics_prior[0] = intrinsic;
    bundle.views[0].id_intrinsic = 0;
    bundle.poses[1] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 2, 3));
    Bundle::Landmark landmark;
    landmark.position = Eigen::Vector3d(5, 6, 7);
    landmark.observations[1] = {Eigen::Vector2d(100.5, 200.25), 9, 1.5f};
    bundle.landmarks[3] = landmark;
    images.bundleBackup() = std::make_shared<Bundle>();
    images.bundleBackup()->views = bundle.views;

    HolmvarenPointCloud &cloud = *project.pointClouds()[0];
    PointXYZRGBL p = korvenda::test::makePoint(9, 9, 9);
    p.setCode(5);
    cloud.addPoint(p, true);
    cloud.legacyClassNames()[5] = QStringLiteral("ground");
    cloud.removePoints(std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{0, 1, 4}));
    // The older form keeps no class map: readers rebuild it from the points' codes.
    for (const HolmvarenPointCloud::Ptr &each : project.pointClouds())
        each->updatePointClasses();

    HolmvarenMesh::Ptr mesh = smallMesh(QStringLiteral("textured"));
    mesh->uvPositions() = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    mesh->triangleUvIds() = {{0, 1, 2}};
    HolmvarenMesh::Texture texture;
    texture.image = std::make_unique<CompressedRgbaImageContainer>(filledImage(4, QColor(1, 2, 3, 128)));
    texture.triangles = {0};
    mesh->textures().push_back(std::move(texture));
    project.attachMesh(mesh, false);

    Data &cad = *project.geometryData();
    Data::Layer &roads = cad.layers[1];
    roads.color = 0xFF102030u;
    roads.line_weight = 0.5f;
    Data::Circle circle(cad);
    circle.layer_id = 1;
    circle.center = QVector3D(1, 1, 0);
    circle.radius = 2.5f;
    circle.color = 0xFF00FF00u;
    cad.addCircle(circle, Eigen::Vector3d::Zero());
    Data::Point point(cad);
    point.location = QVector3D(3, 4, 5);
    point.name = QStringLiteral("P1");
    point.code = QStringLiteral("tree");
    point.font_size = 12;
    point.display_code = false;
    cad.addPoint(point, Eigen::Vector3d::Zero());
    Data::Measurement measurement(cad);
    measurement.vertices = {Data::Vertex(QVector3D(0, 0, 0)), Data::Vertex(QVector3D(3, 4, 0))};
    measurement.font_size = 8;
    measurement.offset = 0.25f;
    measurement.line_weight = 2.0f;
    cad.addMeasurement(measurement, Eigen::Vector3d::Zero());

    CameraPath &path = *project.cameraPaths()[0];
    path.setDuration(30);
}

// richProject without what the older form cannot hold.
HolmvarenProject::Ptr legacyProject(const QString &imageFolder)
{
    HolmvarenProject::Ptr project = richProject(imageFolder, HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:4326")));
    project->removeXray(project->xrays()[0]);
    project->removeExternalViewGroup(project->externalViewGroups()[0]);
    project->removeTrajectory(project->trajectories()[0]);
    addLegacyContent(*project);
    return project;
}

class LegacyProjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(crs::loadEpsgDatabase());
        mSite = mDir.filePath(QStringLiteral("site"));
        mImages = mSite + QStringLiteral("/images");
        ASSERT_TRUE(QDir().mkpath(mImages));
    }
    void TearDown() override { QDir::setCurrent(mCurrent); }

    QString sitePath(const QString &name) const { return mSite + QLatin1Char('/') + name; }

    // Loads path, expecting the "invalid_file" refusal.
    void expectRefused(const QString &path)
    {
        try {
            HolmvarenProject::loadFlatBuffers(path);
            ADD_FAILURE() << "accepted " << path.toStdString();
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), translated("invalid_file"));
        }
    }

    TempDir mDir;
    QString mSite;
    QString mImages;
    QString mCurrent = QDir::currentPath();
};

TEST_F(LegacyProjectFileTest, CurrentFileThroughTheOlderFormKeepsEveryObject)
{
    HolmvarenProject::Ptr project = legacyProject(mImages);
    const QString current = sitePath(QStringLiteral("survey.Kvp"));
    project->saveAs(current, nullptr);
    const HolmvarenProject::Ptr reference = HolmvarenProject::load(current, nullptr);
    ASSERT_TRUE(reference);

    const QString older = sitePath(QStringLiteral("survey.Kvproject"));
    EXPECT_TRUE(reference->writeFile(older, nullptr).isEmpty());
    const HolmvarenProject::Ptr loaded = HolmvarenProject::load(older, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->path(), older);
    EXPECT_EQ(QDir(loaded->imageSet()->directory().absolutePath()), QDir(mImages));
    ASSERT_EQ(loaded->meshes().size(), 4u);
    EXPECT_TRUE(dynamic_cast<HolmvarenMeshCloud *>(loaded->meshes()[0].get())); // DSMs first
    EXPECT_EQ(loaded->meshes()[3]->textures().size(), 1u);
    EXPECT_TRUE(loaded->imageSet()->hasBundleBackup());
    EXPECT_FALSE(loaded->imageSet()->imageMetadata(0)->isEnabled());
    // The CRS comes back as the legacy system of the same code.
    ASSERT_TRUE(loaded->coordinateSystem()->legacy());
    EXPECT_EQ(loaded->coordinateSystem()->legacy()->geographicCode, QStringLiteral("4326"));
    EXPECT_EQ(loaded->geometryData()->measurements.size(), 1);
    EXPECT_EQ(loaded->cameraPaths()[0]->duration(), 30);

    // Save, load and save again give the same bytes.
    const QString again = sitePath(QStringLiteral("again.Kvproject"));
    loaded->writeFile(again, nullptr);
    const QString third = sitePath(QStringLiteral("third.Kvproject"));
    HolmvarenProject::load(again, nullptr)->writeFile(third, nullptr);
    EXPECT_EQ(readFile(third), readFile(again));
    const QString direct = sitePath(QStringLiteral("direct.Kvproject"));
    project->writeFile(direct, nullptr);
    HolmvarenProject::load(direct, nullptr)->writeFile(third, nullptr);
    EXPECT_EQ(readFile(third), readFile(direct));

    // Every other object the current file holds compares equal through its record.
    loaded->setCoordinateSystem(*reference->coordinateSystem());
    EXPECT_EQ(recordBytes(*loaded), recordBytes(*reference));
}

TEST_F(LegacyProjectFileTest, WhatTheOlderFormCannotHoldIsNamedInTheWarnings)
{
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS());
    Data::Arc arc(*project->geometryData());
    project->geometryData()->addArc(arc, Eigen::Vector3d::Zero());
    project->geometryData()->addArc(arc, Eigen::Vector3d::Zero());

    const QString path = sitePath(QStringLiteral("p.Kvproject"));
    const QStringList warnings = project->saveAs(path, nullptr);
    EXPECT_EQ(warnings, (QStringList{translated("legacy_not_stored_xrays").arg(1),
                                     translated("legacy_not_stored_external_views").arg(1),
                                     translated("legacy_not_stored_trajectories").arg(1),
                                     translated("legacy_not_stored_cad_arcs").arg(2)}));
    const HolmvarenProject::Ptr loaded = HolmvarenProject::load(path, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->xrays().empty());
    EXPECT_TRUE(loaded->externalViewGroups().empty());
    EXPECT_TRUE(loaded->trajectories().empty());
    EXPECT_TRUE(loaded->geometryData()->arcs.isEmpty());
    EXPECT_EQ(loaded->pointClouds().size(), 2u);
    EXPECT_EQ(loaded->name(), QStringLiteral("p"));
}

TEST_F(LegacyProjectFileTest, PeerWalkerListsTheRootFields)
{
    const QString walker = QStringLiteral(KORVENDA_SOURCE_DIR "/tests/peers/kvproject_walk.py");
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")) || !QFileInfo::exists(walker))
        GTEST_SKIP() << "python3 or tests/peers/kvproject_walk.py missing";
    HolmvarenProject::Ptr project = legacyProject(mImages);
    const QString path = sitePath(QStringLiteral("walk.Kvproject"));
    project->writeFile(path, nullptr);

    QByteArray output;
    ASSERT_EQ(korvenda::test::runTool(QStringLiteral("/usr/bin/python3"), {walker, path}, &output), 0);
    const QJsonObject fields = QJsonDocument::fromJson(output).object();
    EXPECT_EQ(fields.value("name").toString(), QStringLiteral("New project"));
    EXPECT_EQ(fields.value("pointClouds").toObject().value("count").toInt(), 2);
    EXPECT_EQ(fields.value("pointClouds").toObject().value("points").toVariant().toList(),
              (QVariantList{5, 6}));
    EXPECT_EQ(fields.value("meshClouds").toObject().value("count").toInt(), 1);
    EXPECT_EQ(fields.value("meshes").toObject().value("count").toInt(), 3);
    EXPECT_EQ(fields.value("orthophotos").toObject().value("count").toInt(), 1);
    EXPECT_EQ(fields.value("imageSets").toObject().value("count").toInt(), 1);
    EXPECT_EQ(fields.value("legacyImageSets").toObject().value("count").toInt(), 1);
    EXPECT_EQ(fields.value("profiles").toObject().value("count").toInt(), 1);
    EXPECT_EQ(fields.value("contourLines").toObject().value("count").toInt(), 1);
    EXPECT_EQ(fields.value("volumes").toObject().value("count").toInt(), 1);
    EXPECT_EQ(fields.value("cameraPaths").toObject().value("count").toInt(), 1);
    EXPECT_EQ(fields.value("geometryData").toString(), QStringLiteral("table"));
    EXPECT_EQ(fields.value("crs").toString(), QStringLiteral("table"));
    EXPECT_FALSE(fields.contains("userCloud"));
    EXPECT_FALSE(fields.contains("cadDxfText"));
}

// The smallest file: a root table whose only field is the name "ab".
TEST_F(LegacyProjectFileTest, HandWrittenFileWithOnlyANameLoads)
{
    const QByteArray bytes = QByteArray::fromHex("1000000000000000"  // root table at 16
                                                 "0600100008000000"  // vtable: 6 bytes, table 16, field 0 at 8
                                                 "0800000000000000"  // table: vtable 8 bytes before
                                                 "0800000000000000"  // field 0: string 8 bytes on
                                                 "0200000000000000"  // length 2
                                                 "6162000000000000"); // "ab", 0, padding
    const QString path = sitePath(QStringLiteral("name.Kvproject"));
    writeFile(path, bytes);
    const HolmvarenProject::Ptr project = HolmvarenProject::loadFlatBuffers(path);
    EXPECT_EQ(project->name(), QStringLiteral("ab"));
    EXPECT_FALSE(project->coordinateSystem()->isValid());
    EXPECT_TRUE(project->pointClouds().empty());
    EXPECT_TRUE(project->imageSet()->bundle()->views.empty());
    EXPECT_TRUE(project->path().isEmpty());
}

TEST_F(LegacyProjectFileTest, VerificationRefusesBrokenFiles)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    const QByteArray good = QByteArray::fromHex("1000000000000000"
                                                "0600100008000000"
                                                "0800000000000000"
                                                "0800000000000000"
                                                "0200000000000000"
                                                "6162000000000000");
    QByteArray noTerminator = good;
    noTerminator[42] = 'c';
    QByteArray pastEnd = good;
    pastEnd[32] = 0x7f; // string length past the end
    const std::vector<Case> cases = {
        {"8 bytes", QByteArray::fromHex("1000000000000000")},
        {"root offset 0", QByteArray::fromHex("0000000000000000") + good.mid(8)},
        {"negative root offset", QByteArray::fromHex("f8ffffffffffffff") + good.mid(8)},
        {"root offset past the end", QByteArray::fromHex("3000000000000000") + good.mid(8)},
        {"string without its 0", noTerminator},
        {"string past the end", pastEnd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = sitePath(QStringLiteral("broken.Kvproject"));
        writeFile(path, c.bytes);
        expectRefused(path);
    }
}

// Tables nested 257 deep fail; 256 pass the depth check.
TEST(LegacyProjectVerifierTest, NestingDeeperThan256Fails)
{
    for (const int depth : {256, 257}) {
        LegacyBufferBuilder builder;
        uint64_t child = 0;
        for (int i = 0; i < depth; ++i) {
            const uint64_t start = builder.startTable();
            builder.addOffset(4, child);
            child = builder.endTable(start);
        }
        builder.finish(child);
        std::function<bool(LegacyBufferVerifier &, uint64_t)> nested = [&nested](LegacyBufferVerifier &v, uint64_t t) {
            return v.verifyTableField(t, 4, nested);
        };
        LegacyBufferVerifier verifier(builder.data(), builder.size(), ProjectTable::kMaxDepth,
                                      std::numeric_limits<uint64_t>::max());
        EXPECT_EQ(verifier.verifyBuffer(nested), depth <= 256) << depth;
    }
}

// Seeded truncations and byte flips of a saved file are refused or read,
// never read outside the mapping.
TEST_F(LegacyProjectFileTest, TruncatedAndFlippedFilesAreRefusedOrRead)
{
    HolmvarenProject::Ptr project = legacyProject(mImages);
    const QString path = sitePath(QStringLiteral("good.Kvproject"));
    project->writeFile(path, nullptr);
    const QByteArray good = readFile(path);
    std::mt19937 random(20261217);
    const QString broken = sitePath(QStringLiteral("broken.Kvproject"));
    int refused = 0;
    for (int round = 0; round < 120; ++round) {
        QByteArray bytes = good;
        if (round % 3 == 0) {
            bytes.truncate(int(random() % uint32_t(good.size())));
        } else {
            for (int flips = 0; flips < 1 + round % 4; ++flips)
                bytes[int(random() % uint32_t(bytes.size()))] = char(random() & 0xFF);
        }
        writeFile(broken, bytes);
        try {
            HolmvarenProject::loadFlatBuffers(broken);
        } catch (const std::exception &) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 40);
}

TEST_F(LegacyProjectFileTest, FailedWritesKeepTheOldFile)
{
    HolmvarenProject::Ptr project = legacyProject(mImages);
    const QString path = sitePath(QStringLiteral("keep.Kvproject"));
    writeFile(path, QByteArray("old content"));
    // A stop during the write leaves the old file.
    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    control.stop();
    EXPECT_ANY_THROW(project->saveFlatBuffers(path, proxy));
    EXPECT_EQ(readFile(path), QByteArray("old content"));

    // A folder that does not exist.
    Approximator::RunControl running;
    Approximator::Keys runningKeys(running);
    Approximator::Proxy runningProxy(&runningKeys);
    try {
        project->saveFlatBuffers(sitePath(QStringLiteral("missing/p.Kvproject")), runningProxy);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), translated("save_error_write"));
    }

    try {
        HolmvarenProject::loadFlatBuffers(sitePath(QStringLiteral("none.Kvproject")));
        ADD_FAILURE() << "loaded a missing file";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), translated("load_error_read"));
    }
}

} // namespace
