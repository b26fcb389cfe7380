#include "model/CameraPath.h"

#include "io/base/LegacyBufferBuilder.h"
#include "model/CameraPathFile.h"
#include "model/CameraPathLegacy.h"
#include "tests/common/TestHelpers.h"

#include <Eigen/Geometry>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

using korvenda::test::pythonContainerReader;
using korvenda::test::TempDir;
using korvenda::test::runTool;
using korvenda::test::writeFile;

const QDateTime kCreated(QDate(2024, 3, 1), QTime(8, 15, 30), Qt::UTC);
const QDateTime kModified(QDate(2024, 3, 2), QTime(17, 45, 0), Qt::UTC);

CameraPathPosition position(double angle, const Eigen::Vector3d &center)
{
    CameraPathPosition p;
    p.center = center;
    p.rotation = Eigen::AngleAxisd(angle, Eigen::Vector3d(1, -2, 0.5).normalized()).toRotationMatrix();
    return p;
}

CameraPath samplePath()
{
    CameraPath path;
    path.addPosition(position(0.2, {1.5, -2.25, 100.0}));
    path.addPosition(position(1.1, {-300000.125, 5000000.5, 12.0}));
    path.addPosition(position(-0.4, {0, 0, 0}));
    path.setStoredValues(QString::fromUtf8("Flug über Lund"), 42, kCreated, kModified);
    return path;
}

void expectSamePath(const CameraPath &a, const CameraPath &b)
{
    EXPECT_EQ(a.description(), b.description());
    EXPECT_EQ(a.duration(), b.duration());
    EXPECT_EQ(a.created(), b.created());
    EXPECT_EQ(a.modified(), b.modified());
    ASSERT_EQ(a.positions().size(), b.positions().size());
    for (std::size_t i = 0; i < a.positions().size(); ++i) {
        EXPECT_EQ(a.positions()[i].center, b.positions()[i].center) << i;
        EXPECT_EQ(a.positions()[i].rotation, b.positions()[i].rotation) << i;
    }
}

QByteArray legacyBuffer(const CameraPath &path)
{
    LegacyBufferBuilder builder;
    builder.finish(writeCameraPathsFlatBuffers(path, builder));
    return QByteArray(reinterpret_cast<const char *>(builder.data()), int(builder.size()));
}

std::string readError(const QString &file)
{
    try {
        readCameraPathFile(file, nullptr);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "no error";
}

TEST(CameraPathTest, NewPathAndEdits)
{
    CameraPath path;
    EXPECT_EQ(path.duration(), 10);
    EXPECT_TRUE(path.positions().empty());
    EXPECT_TRUE(path.description().isNull());
    EXPECT_EQ(path.created(), path.modified());

    path.setStoredValues(QString(), 10, kCreated, kModified);
    path.setDuration(10);
    EXPECT_GT(path.modified(), kModified);
    EXPECT_EQ(path.created(), kCreated);

    path.addPosition(position(0.1, {1, 0, 0}));
    path.addPosition(position(0.2, {2, 0, 0}));
    path.addPosition(position(0.3, {3, 0, 0}));
    path.removePosition(0);
    path.setPosition(1, position(0.0, {9, 0, 0}));
    ASSERT_EQ(path.positions().size(), 2u);
    EXPECT_EQ(path.positions()[0].center.x(), 2.0);
    EXPECT_EQ(path.positions()[1].center.x(), 9.0);
}

TEST(CameraPathTest, TransformMovesCentresAndTurnsRotations)
{
    const CameraPath original = samplePath();
    const Eigen::Matrix3d q = Eigen::AngleAxisd(0.9, Eigen::Vector3d(0.2, 0.3, 1).normalized()).toRotationMatrix();
    const Eigen::Vector3d t(10, 20, -5);
    for (const double scale : {1.0, 2.5}) {
        CameraPath path = original;
        Eigen::Matrix<double, 3, 4> m;
        m.leftCols<3>() = scale * q;
        m.col(3) = t;
        path.transform(m);
        EXPECT_EQ(path.modified(), kModified);
        for (std::size_t i = 0; i < path.positions().size(); ++i) {
            const CameraPathPosition &before = original.positions()[i];
            const CameraPathPosition &after = path.positions()[i];
            EXPECT_TRUE(after.center.isApprox(scale * q * before.center + t, 1e-12)) << scale;
            // Rotations stay orthonormal also under a scaled transform.
            EXPECT_TRUE(after.rotation.isApprox(q * before.rotation, 1e-12)) << scale;
            EXPECT_TRUE((after.rotation * after.rotation.transpose()).isIdentity(1e-12));
        }
    }
    CameraPath shifted = original;
    Eigen::Matrix<double, 3, 4> shift = Eigen::Matrix<double, 3, 4>::Zero();
    shift.leftCols<3>().setIdentity();
    shift.col(3) = t;
    shifted.transform(shift);
    EXPECT_EQ(shifted.positions()[1].rotation, original.positions()[1].rotation);
    EXPECT_EQ(shifted.positions()[1].center, original.positions()[1].center + t);
}

TEST(CameraPathTest, ContainerAndLegacyFilesRoundTrip)
{
    TempDir dir;
    CameraPath empty;
    empty.setStoredValues(QString(), 7, kCreated, kModified);
    for (const CameraPath &path : {samplePath(), empty}) {
        const QString container = dir.filePath("path.Kvpath");
        writeCameraPathFile(path, container, nullptr);
        const CameraPath::Ptr fromContainer = readCameraPathAvro(container, nullptr);
        ASSERT_TRUE(fromContainer);
        expectSamePath(*fromContainer, path);

        const QString legacy = dir.filePath("legacy.Kvpath");
        writeFile(legacy, legacyBuffer(path));
        EXPECT_FALSE(readCameraPathAvro(legacy, nullptr));
        const CameraPath::Ptr fromLegacy = readCameraPathFile(legacy, nullptr);
        ASSERT_TRUE(fromLegacy);
        expectSamePath(*fromLegacy, path);
    }
}

TEST(CameraPathTest, LegacyTableLayout)
{
    CameraPath path;
    path.addPosition(position(0.6, {4, 5, 6}));
    path.setStoredValues(QString(), 0, kCreated, QDateTime());
    const QByteArray bytes = legacyBuffer(path);
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const LegacyBufferTable root = LegacyBufferTable::root(data);
    EXPECT_EQ(root.fieldPosition(6), 0u); // null description: absent
    EXPECT_EQ(root.fieldPosition(8), 0u); // duration 0: absent
    double rotation[9];
    ASSERT_TRUE(root.tableAt(4, 0).structField(6, rotation));
    EXPECT_EQ(rotation[1], path.positions()[0].rotation(0, 1)); // row by row
    EXPECT_EQ(rotation[3], path.positions()[0].rotation(1, 0));

    const CameraPath::Ptr back = readCameraPathsFlatBuffers(root);
    EXPECT_TRUE(back->description().isNull());
    EXPECT_EQ(back->duration(), 0);
    EXPECT_EQ(back->created(), kCreated);
    EXPECT_FALSE(back->modified().isValid());
}

TEST(CameraPathTest, DamagedFilesAreReportedAsCorrupt)
{
    TempDir dir;
    EXPECT_EQ(readError(dir.filePath("missing.Kvpath")), "File does not exist");

    const QString file = dir.filePath("bad.Kvpath");
    const QByteArray good = legacyBuffer(samplePath());
    std::vector<QByteArray> damaged;
    damaged.push_back(good.left(8));
    for (const int64_t root : {int64_t(0), int64_t(-16), int64_t(good.size())}) {
        QByteArray bytes = good;
        std::memcpy(bytes.data(), &root, 8);
        damaged.push_back(bytes);
    }
    damaged.push_back(good.left(good.size() - 40));
    for (const QByteArray &bytes : damaged) {
        writeFile(file, bytes);
        EXPECT_EQ(readError(file), "File corrupt") << bytes.size();
    }

    writeCameraPathFile(samplePath(), file, nullptr);
    QFile container(file);
    ASSERT_TRUE(container.open(QIODevice::ReadWrite));
    QByteArray bytes = container.readAll();
    bytes[bytes.size() - 30] = char(bytes[bytes.size() - 30] ^ 0x55);
    container.seek(0);
    container.write(bytes);
    container.close();
    EXPECT_EQ(readError(file), "File corrupt");
}

const QString kPythonReadsAndWrites = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)
print(json.dumps(datum))
datum['camera_paths']['description'] = 'from python'
datum['camera_paths']['duration'] = 99
datum['camera_paths']['positions'][0]['rotation']['m01'] = 0.125
write_container(sys.argv[2], text, datum)
)");

TEST(CameraPathTest, PythonAvroReadsAndWritesKvpathFiles)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    TempDir dir;
    const CameraPath path = samplePath();
    writeCameraPathFile(path, dir.filePath("ours.Kvpath"), nullptr);
    QByteArray output;
    QByteArray error;
    ASSERT_EQ(runTool(python, {"-c", kPythonReadsAndWrites, dir.filePath("ours.Kvpath"), dir.filePath("theirs.Kvpath")},
                      &output, &error),
              0)
        << error.toStdString();

    const QJsonObject datum = QJsonDocument::fromJson(output).object();
    EXPECT_TRUE(datum.value("_types").isNull());
    const QJsonObject stored = datum.value("camera_paths").toObject();
    EXPECT_EQ(stored.value("description").toString(), path.description());
    EXPECT_EQ(stored.value("duration").toInt(), 42);
    EXPECT_EQ(stored.value("dt_created").toObject().value("datetime").toString(), "2024-03-01T08:15:30Z");
    const QJsonArray positions = stored.value("positions").toArray();
    ASSERT_EQ(positions.size(), 3);
    const QJsonObject second = positions[1].toObject();
    EXPECT_EQ(second.value("center").toObject().value("x").toDouble(), -300000.125);
    const Eigen::Matrix3d &rotation = path.positions()[1].rotation;
    EXPECT_EQ(second.value("rotation").toObject().value("m01").toDouble(), rotation(0, 1));
    EXPECT_EQ(second.value("rotation").toObject().value("m21").toDouble(), rotation(2, 1));

    const CameraPath::Ptr back = readCameraPathFile(dir.filePath("theirs.Kvpath"), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->description(), "from python");
    EXPECT_EQ(back->duration(), 99);
    EXPECT_EQ(back->modified(), kModified);
    EXPECT_EQ(back->positions()[0].rotation(0, 1), 0.125);
    EXPECT_EQ(back->positions()[2].center, path.positions()[2].center);
}

} // namespace
