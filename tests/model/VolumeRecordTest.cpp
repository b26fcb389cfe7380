#include "model/VolumeRecord.h"

#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "model/HolmvarenVolume.h"
#include "model/MeshTable.h"
#include "model/VolumeFile.h"
#include "model/VolumeTable.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

// A 3 x 3 grid (index 3 j + i at (i, j)) relative to origin, with height z.
void fillGrid(HolmvarenMesh &mesh, const Origin &origin, float z)
{
    mesh.setOrigin(origin);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            PointXYZRGBL p;
            p.x = float(i);
            p.y = float(j);
            p.z = z + 0.125f * float(i);
            p.red = uint8_t(10 * i);
            mesh.addPoint(p, false);
        }
    }
    mesh.resetHistory();
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint32_t a = 3 * j + i;
            mesh.triangles().push_back({a, a + 1, a + 4});
            mesh.triangles().push_back({a, a + 4, a + 3});
        }
    }
}

HolmvarenVolume::Ptr makeVolume()
{
    auto volume = std::make_shared<HolmvarenVolume>();
    volume->name = QStringLiteral("Stockpile Nord");
    volume->rendered = true;
    volume->fill = 123.456789012345;
    volume->cut = 0.1 + 0.2;
    volume->area2D = 4.0;
    volume->area3D = 4.000000001;
    volume->selectionPolygonGenerated = true;
    const Origin origin{600000.5, 5200000.25, 300.0};
    fillGrid(*volume->meshBefore, origin, 0.0f);
    fillGrid(*volume->meshAfter, origin, 2.0f);
    fillGrid(*volume->meshDiff, origin, 1.0f);
    for (const QPointF &p : {QPointF(0, 0), QPointF(2, 0), QPointF(2, 2), QPointF(0, 2), QPointF(0, 0)})
        volume->selectionPolygon.append(p + QPointF(origin.x, origin.y));
    volume->updateBorders();
    return volume;
}

void expectSameMesh(const HolmvarenMesh &a, const HolmvarenMesh &b)
{
    EXPECT_EQ(a.origin(), b.origin());
    ASSERT_EQ(a.storedCount(), b.storedCount());
    for (std::size_t i = 0; i < a.storedCount(); ++i) {
        EXPECT_EQ(a.point(i).x, b.point(i).x);
        EXPECT_EQ(a.point(i).y, b.point(i).y);
        EXPECT_EQ(a.point(i).z, b.point(i).z);
    }
    EXPECT_EQ(a.triangles(), b.triangles());
}

void expectSameVolume(const HolmvarenVolume &a, const HolmvarenVolume &b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.rendered, b.rendered);
    EXPECT_EQ(a.fill, b.fill);
    EXPECT_EQ(a.cut, b.cut);
    EXPECT_EQ(a.area2D, b.area2D);
    EXPECT_EQ(a.area3D, b.area3D);
    EXPECT_EQ(a.selectionPolygon, b.selectionPolygon);
    EXPECT_EQ(a.selectionPolygonGenerated, b.selectionPolygonGenerated);
    expectSameMesh(*a.meshBefore, *b.meshBefore);
    expectSameMesh(*a.meshAfter, *b.meshAfter);
    expectSameMesh(*a.meshDiff, *b.meshDiff);
    EXPECT_EQ(a.borderVertexPairs, b.borderVertexPairs);
    EXPECT_EQ(a.cornerVertexPairs, b.cornerVertexPairs);
}

TEST(VolumeFileTest, RoundTripRecomputesTheBorders)
{
    const HolmvarenVolume::Ptr volume = makeVolume();
    ASSERT_EQ(volume->borderVertexPairs.size(), 8u);
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("pile.Kvvolume"));
    writeVolumeFile(path, *volume, nullptr);
    HolmvarenVolume loaded;
    readVolumeFile(path, loaded, nullptr);
    expectSameVolume(*volume, loaded);
}

TEST(VolumeFileTest, EmptyPolygonIsOneZeroByte)
{
    HolmvarenVolume volume;
    volume.name = QStringLiteral("v");
    const QByteArray bytes = avroBytes([&volume](avro::Encoder &plain) {
        HolmvarenAvro::CachingEncoder e(std::shared_ptr<avro::Encoder>(&plain, [](avro::Encoder *) {}));
        HolmvarenAvro::encodeVolume(e, volume);
    });
    // name (2 bytes), rendered (1), four doubles (32), then the polygon.
    ASSERT_GT(bytes.size(), 36);
    EXPECT_EQ(bytes.at(35), '\0');
    EXPECT_EQ(bytes.at(36), '\0');

    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.Kvvolume"));
    writeVolumeFile(path, volume, nullptr);
    HolmvarenVolume loaded;
    readVolumeFile(path, loaded, nullptr);
    EXPECT_TRUE(loaded.selectionPolygon.isEmpty());
    EXPECT_TRUE(loaded.borderVertexPairs.empty());
    EXPECT_TRUE(loaded.cornerVertexPairs.empty());
}

TEST(VolumeFileTest, TriangleIndexPastTheEndIsRefused)
{
    const HolmvarenVolume::Ptr volume = makeVolume();
    volume->meshAfter->triangles().push_back({0, 1, 9});
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.Kvvolume"));
    writeVolumeFile(path, *volume, nullptr);
    HolmvarenVolume loaded;
    EXPECT_EQ(trKeyOf([&]() { readVolumeFile(path, loaded, nullptr); }), "data_decoding_failed");
}

TEST(VolumeFileTest, TruncatedFileIsRefusedAndAMissingOneNamed)
{
    const HolmvarenVolume::Ptr volume = makeVolume();
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.Kvvolume"));
    writeVolumeFile(path, *volume, nullptr);
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() / 2));
    HolmvarenVolume loaded;
    EXPECT_THROW(readVolumeFile(path, loaded, nullptr), std::exception);
    EXPECT_EQ(trKeyOf([&]() { readVolumeFile(dir.filePath(QStringLiteral("none.Kvvolume")), loaded, nullptr); }),
              "file_non_existent");
}

TEST(VolumeFileTest, StoppedWriteKeepsTheOldFileAndProgressCompletes)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.Kvvolume"));
    const HolmvarenVolume::Ptr volume = makeVolume();
    {
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        double last = 0.0;
        QObject::connect(&proxy, &Approximator::Base::progressChanged,
                         [&last](double fraction, std::chrono::milliseconds, std::chrono::milliseconds) {
                             last = fraction;
                         });
        writeVolumeFile(path, *volume, &proxy);
        EXPECT_DOUBLE_EQ(last, 1.0);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray previous = file.readAll();
    file.close();

    HolmvarenVolume other;
    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    control.stop();
    EXPECT_THROW(writeVolumeFile(path, other, &proxy), std::runtime_error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), previous);
}

TEST(VolumeFileTest, PythonAvroReadsTheVolumeFile)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    const HolmvarenVolume::Ptr volume = makeVolume();
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("peer.Kvvolume"));
    writeVolumeFile(path, *volume, nullptr);
    const QString script = pythonContainerReader(R"(
v = avro.io.DatumReader(schema).read(decoder)
print(json.dumps({'name': v['name'], 'rendered': v['rendered'], 'fill': v['fill'], 'cut': v['cut'],
                  'polygon': len(v['selection_polygon']), 'generated': v['selection_polygon_generated'],
                  'x0': v['selection_polygon'][0]['x'], 'before': v['mesh_before']['origin'],
                  'triangles': len(v['mesh_after']['vertex_records']['triangle_vertex_ids']),
                  'positions': len(v['mesh_diff']['vertex_records']['positions'])}))
)");
    QByteArray out;
    QByteArray err;
    ASSERT_EQ(runTool(python, {QStringLiteral("-c"), script, path}, &out, &err), 0) << err.toStdString();
    const QJsonObject v = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(v.value("name").toString(), QStringLiteral("Stockpile Nord"));
    EXPECT_TRUE(v.value("rendered").toBool());
    EXPECT_EQ(v.value("fill").toDouble(), 123.456789012345);
    EXPECT_EQ(v.value("cut").toDouble(), 0.1 + 0.2);
    EXPECT_EQ(v.value("polygon").toInt(), 5);
    EXPECT_TRUE(v.value("generated").toBool());
    EXPECT_EQ(v.value("x0").toDouble(), 600000.5);
    EXPECT_EQ(v.value("before").toObject().value("y").toDouble(), 5200000.25);
    EXPECT_EQ(v.value("triangles").toInt(), 8);
    EXPECT_EQ(v.value("positions").toInt(), 9);
}

TEST(VolumeFileTest, SchemaResourceAgreesWithTheRecordTables)
{
    const QStringList types{"Vector3d", "Vector3f", "Tuple3i", "PointD", "ColorRGBA", "Image", "ImageTwoComponent",
                            "MeshTextureUV", "MeshTexture", "MeshVertexRecords", "Full3dMesh"};
    QString assembled = recordFileSchema(types, QStringLiteral("Volume"));
    QFile volumeRecord(QStringLiteral(":/avro/records/Volume.json"));
    ASSERT_TRUE(volumeRecord.open(QIODevice::ReadOnly));
    const QJsonArray fields = QJsonDocument::fromJson(volumeRecord.readAll()).object().value("fields").toArray();
    QStringList fieldTexts;
    for (const QJsonValue &field : fields)
        fieldTexts << QString::fromUtf8(QJsonDocument(field.toObject()).toJson(QJsonDocument::Compact));
    assembled.replace(QStringLiteral(R"({"name": "object", "type": "Volume"})"), fieldTexts.join(", "));
    assembled.replace(QStringLiteral(R"("name": "RecordFile")"), QStringLiteral(R"("name": "Volume")"));
    QFile resource(QStringLiteral(":/avro/volume.json"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(compiled(QString::fromUtf8(resource.readAll())).toJson(false), compiled(assembled).toJson(false));
}

std::vector<uint8_t> volumeBuffer(const HolmvarenVolume &volume)
{
    return legacyBuffer([&volume](LegacyBufferBuilder &b) { return writeVolumeFlatBuffers(b, volume); });
}

TEST(VolumeTableTest, RoundTripRecomputesTheBorders)
{
    const HolmvarenVolume::Ptr volume = makeVolume();
    const std::vector<uint8_t> buffer = volumeBuffer(*volume);
    ASSERT_TRUE(verifyRoot(buffer, verifyVolumeTable));
    HolmvarenVolume loaded;
    readVolumeFlatBuffers(LegacyBufferTable::root(buffer.data()), loaded);
    expectSameVolume(*volume, loaded);
}

TEST(VolumeTableTest, ZerosFalsesAndANullNameAreLeftOut)
{
    HolmvarenVolume volume;
    volume.name = QString();
    const std::vector<uint8_t> buffer = volumeBuffer(volume);
    ASSERT_TRUE(verifyRoot(buffer, verifyVolumeTable));
    const LegacyBufferTable root = LegacyBufferTable::root(buffer.data());
    for (uint16_t voffset : {4, 6, 8, 10, 12, 14, 18})
        EXPECT_EQ(root.fieldPosition(voffset), 0u) << voffset;
    for (uint16_t voffset : {16, 20, 22, 24})
        EXPECT_NE(root.fieldPosition(voffset), 0u) << voffset;
    HolmvarenVolume loaded;
    readVolumeFlatBuffers(root, loaded);
    EXPECT_TRUE(loaded.name.isNull());
    EXPECT_FALSE(loaded.rendered);
    EXPECT_EQ(loaded.fill, 0.0);
    EXPECT_TRUE(loaded.selectionPolygon.isEmpty());
}

TEST(VolumeTableTest, TriangleIndexPastTheEndFailsVerification)
{
    const HolmvarenVolume::Ptr volume = makeVolume();
    volume->meshDiff->triangles().push_back({0, 1, 9});
    EXPECT_FALSE(verifyRoot(volumeBuffer(*volume), verifyVolumeTable));
}

TEST(VolumeTableTest, FullMeshTablesAndMissingMeshesAreRead)
{
    const HolmvarenVolume::Ptr volume = makeVolume();
    const std::vector<uint8_t> buffer = legacyBuffer([&volume](LegacyBufferBuilder &b) {
        const uint64_t before = writeMeshFlatBuffers(b, *volume->meshBefore);
        const uint64_t after = writeMeshFlatBuffers(b, *volume->meshAfter);
        const uint64_t start = b.startTable();
        b.addScalar<double>(8, 5.0, 0.0);
        b.addOffset(22, after);
        b.addOffset(20, before);
        return b.endTable(start);
    });
    ASSERT_TRUE(verifyRoot(buffer, verifyVolumeTable));
    HolmvarenVolume loaded;
    readVolumeFlatBuffers(LegacyBufferTable::root(buffer.data()), loaded);
    EXPECT_EQ(loaded.fill, 5.0);
    expectSameMesh(*volume->meshBefore, *loaded.meshBefore);
    expectSameMesh(*volume->meshAfter, *loaded.meshAfter);
    EXPECT_EQ(loaded.meshDiff->storedCount(), 0u);
    EXPECT_TRUE(loaded.selectionPolygon.isEmpty());
}

} // namespace

namespace {

// Single-byte corruptions (fixed seed) either fail verification or read without
// touching memory outside the buffer (run under AddressSanitizer to see the latter).
TEST(VolumeTableTest, CorruptBytesAreRefusedOrReadSafely)
{
    // One triangle per mesh keeps the buffer short.
    HolmvarenVolume volume;
    volume.name = QStringLiteral("v");
    volume.fill = 2.0;
    volume.selectionPolygon = {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)};
    for (const HolmvarenMesh::Ptr &mesh : {volume.meshBefore, volume.meshAfter, volume.meshDiff}) {
        for (const PointXYZRGBL &p : {PointXYZRGBL(), PointXYZRGBL(), PointXYZRGBL()})
            mesh->addPoint(p, false);
        mesh->resetHistory();
        mesh->triangles().push_back({0, 1, 2});
    }
    const std::vector<uint8_t> original = volumeBuffer(volume);
    int refused = 0;
    std::mt19937 random(20261217);
    for (int trial = 0; trial < 120; ++trial) {
        {
            const std::size_t i = random() % original.size();
            std::vector<uint8_t> buffer = original;
            buffer[i] ^= uint8_t(1 + random() % 255);
            if (!verifyRoot(buffer, verifyVolumeTable)) {
                ++refused;
                continue;
            }
            HolmvarenVolume loaded;
            readVolumeFlatBuffers(LegacyBufferTable::root(buffer.data()), loaded);
            for (const HolmvarenMesh::Ptr &mesh : {loaded.meshBefore, loaded.meshAfter, loaded.meshDiff}) {
                for (const HolmvarenMesh::Triangle &t : mesh->triangles()) {
                    for (std::uint32_t v : t)
                        ASSERT_LT(v, mesh->storedCount()) << "byte " << i;
                }
            }
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace
