#include "model/MeshRecord.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "core/tr_exception.h"
#include "io/avro/Stream.h"
#include "model/HolmvarenMesh.h"
#include "model/MeshTable.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>

namespace {

using namespace korvenda::test;

struct MeshCase
{
    const char *label;
    int side;        // vertices on a side of the grid
    int textures;    // atlases
    bool alpha;      // atlases with transparency
    bool normals;
};

const MeshCase kMeshCases[] = {
    {"untextured", 4, 0, false, false},
    {"textured_with_alpha", 4, 2, true, true},
    {"textured_without_alpha", 3, 1, false, false},
    {"empty", 0, 0, false, false},
};

QImage pattern(bool alpha)
{
    QImage image(8, 6, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(30 * x, 40 * y, 90, alpha ? 40 * x : 255));
    return image;
}

HolmvarenMesh::Ptr makeMesh(const MeshCase &c)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (int y = 0; y < c.side; ++y) {
        for (int x = 0; x < c.side; ++x) {
            PointXYZRGBL p;
            p.x = float(x);
            p.y = float(y);
            p.z = 0.25f * float(x * y);
            p.blue = uint8_t(10 + x);
            p.green = uint8_t(20 + y);
            p.red = uint8_t(30 + x + y);
            p.alpha = uint8_t(40 + x);
            p.setCode(uint8_t(x + 1));
            p.setSelected((x + y) % 2 == 0);
            p.normalZ = 1.0f;
            p.confidence = 0.5f;
            mesh->addPoint(p, false);
        }
    }
    mesh->resetHistory();
    mesh->setHasNormals(c.normals);
    for (int y = 0; y + 1 < c.side; ++y) {
        for (int x = 0; x + 1 < c.side; ++x) {
            const auto v = uint32_t(y * c.side + x);
            mesh->triangles().push_back({v, v + 1, v + uint32_t(c.side)});
            mesh->triangles().push_back({v + 1, v + uint32_t(c.side) + 1, v + uint32_t(c.side)});
        }
    }
    if (c.textures > 0) {
        for (int i = 0; i < 4; ++i)
            mesh->uvPositions().push_back({0.25f * float(i), 1.0f - 0.25f * float(i)});
        for (std::size_t t = 0; t < mesh->triangles().size(); ++t)
            mesh->triangleUvIds().push_back({uint32_t(t % 4), uint32_t((t + 1) % 4), uint32_t((t + 2) % 4)});
        for (int i = 0; i < c.textures; ++i) {
            HolmvarenMesh::Texture texture;
            texture.image = std::make_unique<CompressedRgbaImageContainer>(pattern(c.alpha));
            for (std::size_t t = std::size_t(i); t < mesh->triangles().size(); t += std::size_t(c.textures))
                texture.triangles.push_back(t);
            mesh->textures().push_back(std::move(texture));
        }
    }
    mesh->setOrigin(Origin{-12.5, 7.25, 1000.0});
    mesh->name = "Mesh";
    mesh->rendered = true;
    mesh->setId(11);
    return mesh;
}

enum class Format { Container, Legacy, LegacyVolume };

const CompressedRgbaImageContainer &compressed(const HolmvarenMesh::Texture &texture)
{
    return dynamic_cast<const CompressedRgbaImageContainer &>(*texture.image);
}

void writeAndRead(const HolmvarenMesh &source, Format format, HolmvarenMesh &read)
{
    if (format == Format::Container) {
        TempDir dir;
        const avro::ValidSchema schema = compiled(recordFileSchema(meshTypes(), "Full3dMesh"));
        writeRecordFile(dir.filePath("mesh.bin"), schema,
                        [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeMesh(e, source); });
        readRecordFile(dir.filePath("mesh.bin"), schema,
                       [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeMesh(d, read); });
        return;
    }
    const bool volume = format == Format::LegacyVolume;
    const std::vector<uint8_t> buffer = legacyBuffer([&](LegacyBufferBuilder &b) {
        return volume ? writeVolumeMeshFlatBuffers(b, source) : writeMeshFlatBuffers(b, source);
    });
    ASSERT_TRUE(verifyRoot(buffer, volume ? verifyVolumeMeshTable : verifyMeshTable));
    if (volume)
        readVolumeMeshFlatBuffers(LegacyBufferTable::root(buffer.data()), read);
    else
        readMeshFlatBuffers(LegacyBufferTable::root(buffer.data()), read);
}

class MeshRoundTrip : public testing::TestWithParam<std::tuple<MeshCase, Format>>
{
};

TEST_P(MeshRoundTrip, RestoresWhatTheFormatStores)
{
    const MeshCase c = std::get<0>(GetParam());
    const Format format = std::get<1>(GetParam());
    const HolmvarenMesh::Ptr source = makeMesh(c);
    HolmvarenMesh read;
    writeAndRead(*source, format, read);

    ASSERT_EQ(read.storedCount(), source->storedCount());
    for (std::size_t i = 0; i < source->storedCount(); ++i) {
        const PointXYZRGBL &s = source->point(i);
        PointXYZRGBL expected;
        expected.x = s.x;
        expected.y = s.y;
        expected.z = s.z;
        expected.blue = s.blue;
        expected.green = s.green;
        expected.red = s.red;
        if (format == Format::Container) {
            expected.alpha = s.alpha;
            expected.setSelected(s.isSelected());
        } else {
            expected.label = s.label;
            if (c.normals) {
                expected.normalZ = s.normalZ;
                expected.confidence = s.confidence;
            }
        }
        ASSERT_EQ(std::memcmp(&expected, &read.point(i), sizeof(PointXYZRGBL)), 0) << "vertex " << i;
    }
    EXPECT_EQ(read.history(), HolmvarenCloud::History({HolmvarenCloud::HistoryEntry(0, qint64(source->storedCount()))}));
    EXPECT_EQ(read.triangles(), source->triangles());
    EXPECT_EQ(read.origin(), source->origin());
    EXPECT_EQ(read.name, source->name);
    EXPECT_TRUE(read.rendered);
    EXPECT_EQ(read.id(), format == Format::Container ? 11 : -1);
    if (format == Format::LegacyVolume) {
        EXPECT_TRUE(read.uvPositions().empty() && read.triangleUvIds().empty() && read.textures().empty());
        return;
    }
    EXPECT_EQ(read.triangleUvIds(), source->triangleUvIds());
    ASSERT_EQ(read.uvPositions().size(), source->uvPositions().size());
    for (std::size_t i = 0; i < source->uvPositions().size(); ++i) {
        EXPECT_EQ(read.uvPosition(i).u, source->uvPosition(i).u);
        EXPECT_EQ(read.uvPosition(i).v, source->uvPosition(i).v);
    }
    ASSERT_EQ(read.textures().size(), source->textures().size());
    for (std::size_t i = 0; i < source->textures().size(); ++i) {
        const CompressedRgbaImageContainer &a = compressed(source->texture(i));
        const CompressedRgbaImageContainer &b = compressed(read.texture(i));
        EXPECT_EQ(read.texture(i).triangles, source->texture(i).triangles);
        EXPECT_EQ(b.rgbData(), a.rgbData());
        EXPECT_EQ(b.alphaData(), a.alphaData());
        EXPECT_EQ(b.hasAlphaChannel(), c.alpha);
        EXPECT_EQ(b.image().size(), QSize(8, 6));
    }
}

INSTANTIATE_TEST_SUITE_P(Records, MeshRoundTrip,
                         testing::Combine(testing::ValuesIn(kMeshCases),
                                          testing::Values(Format::Container, Format::Legacy, Format::LegacyVolume)),
                         [](const testing::TestParamInfo<std::tuple<MeshCase, Format>> &info) {
                             const Format f = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).label)
                                    + (f == Format::Container ? "_container"
                                                              : f == Format::Legacy ? "_legacy" : "_legacy_volume");
                         });

// Meshes whose indices point outside what they refer to.
struct BadMesh
{
    const char *label;
    std::function<void(HolmvarenMesh &)> spoil;
};

const BadMesh kBadMeshes[] = {
    {"triangle_past_the_points", [](HolmvarenMesh &m) { m.triangles().back()[2] = uint32_t(m.storedCount()); }},
    {"huge_triangle_index", [](HolmvarenMesh &m) { m.triangles().front()[0] = 3000000000u; }},
    {"uv_id_past_the_uvs", [](HolmvarenMesh &m) { m.triangleUvIds().back()[1] = uint32_t(m.uvPositions().size()); }},
    {"uv_ids_short", [](HolmvarenMesh &m) { m.triangleUvIds().pop_back(); }},
    {"texture_triangle_past_the_end",
     [](HolmvarenMesh &m) { m.textures().front().triangles.push_back(m.triangles().size()); }},
};

class MeshBadRecord : public testing::TestWithParam<std::tuple<BadMesh, Format>>
{
};

TEST_P(MeshBadRecord, IsRefused)
{
    const HolmvarenMesh::Ptr mesh = makeMesh(kMeshCases[1]);
    std::get<0>(GetParam()).spoil(*mesh);
    const Format format = std::get<1>(GetParam());
    if (format == Format::Container) {
        TempDir dir;
        const avro::ValidSchema schema = compiled(recordFileSchema(meshTypes(), "Full3dMesh"));
        writeRecordFile(dir.filePath("mesh.bin"), schema,
                        [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeMesh(e, *mesh); });
        HolmvarenMesh read;
        EXPECT_EQ(trKeyOf([&] {
                      readRecordFile(dir.filePath("mesh.bin"), schema,
                                     [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeMesh(d, read); });
                  }),
                  "data_decoding_failed");
    } else {
        const std::vector<uint8_t> buffer =
            legacyBuffer([&](LegacyBufferBuilder &b) { return writeMeshFlatBuffers(b, *mesh); });
        EXPECT_FALSE(verifyRoot(buffer, verifyMeshTable));
        EXPECT_FALSE(verifyRoot(buffer, verifyVolumeMeshTable));
    }
}

INSTANTIATE_TEST_SUITE_P(Records, MeshBadRecord,
                         testing::Combine(testing::ValuesIn(kBadMeshes),
                                          testing::Values(Format::Container, Format::Legacy)),
                         [](const testing::TestParamInfo<std::tuple<BadMesh, Format>> &info) {
                             return std::string(std::get<0>(info.param).label)
                                    + (std::get<1>(info.param) == Format::Container ? "_container" : "_legacy");
                         });

TEST(MeshRecordTest, PerVertexArraysOfDifferentLengthsGrowTheVertices)
{
    TempDir dir;
    const avro::ValidSchema schema = compiled(recordFileSchema(meshTypes(), "Full3dMesh"));
    writeRecordFile(dir.filePath("mesh.bin"), schema, [](HolmvarenAvro::CachingEncoder &e) {
        e.encodeString("short positions");
        e.encodeBool(false);
        for (int i = 0; i < 3; ++i)
            e.encodeDouble(0.0);
        e.encodeInt(1);
        encodeArray(e, 3, [&](int i) {
            e.encodeFloat(float(i + 1));
            e.encodeFloat(0.0f);
            e.encodeFloat(0.0f);
        });
        encodeArray(e, 5, [&](int i) {
            const uint8_t rgba[4] = {uint8_t(i), 20, 30, 255};
            e.encodeFixed(rgba, 4);
        });
        for (int empty = 0; empty < 5; ++empty)
            encodeArray(e, 0, [](int) {});
    });
    HolmvarenMesh read;
    readRecordFile(dir.filePath("mesh.bin"), schema,
                   [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeMesh(d, read); });
    ASSERT_EQ(read.storedCount(), 5u);
    EXPECT_EQ(read.size(), 5u);
    EXPECT_EQ(read.point(2).x, 3.0f);
    EXPECT_EQ(read.point(4).x, 0.0f);
    EXPECT_EQ(read.point(4).red, 4);
    EXPECT_FALSE(read.point(4).isSelected());
    EXPECT_EQ(read.points()->capacity(), 5u) << "no spare capacity is kept";
}

TEST(MeshRecordTest, IndicesTravelAsTheIntsOfTheSameBits)
{
    const std::array<uint32_t, 3> triple{3000000000u, 0u, 7u};
    const QByteArray bytes = avroBytes([&](avro::Encoder &e) { HolmvarenAvro::encodeTuple3i(e, triple); });
    EXPECT_EQ(bytes, avroBytes([](avro::Encoder &e) {
                  e.encodeInt(-1294967296);
                  e.encodeInt(0);
                  e.encodeInt(7);
              }));
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const avro::DecoderPtr d = avro::binaryDecoder();
    d->init(in);
    std::array<uint32_t, 3> back{};
    HolmvarenAvro::decodeTuple3i(*d, back);
    EXPECT_EQ(back, triple);
}

TEST(MeshRecordTest, PythonReadsOurRecords)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    const QString script = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)['object']
for texture in datum['vertex_records']['textures']:
    for part in ('rgb', 'alpha'):
        texture['image'][part]['data'] = len(texture['image'][part]['data'])
print(json.dumps(datum, sort_keys=True, default=lambda b: list(b)))
)");
    const HolmvarenMesh::Ptr source = makeMesh(kMeshCases[1]);
    TempDir dir;
    writeRecordFile(dir.filePath("mesh.bin"), compiled(recordFileSchema(meshTypes(), "Full3dMesh")),
                    [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeMesh(e, *source); });
    QByteArray output, error;
    ASSERT_EQ(runTool(python, {"-c", script, dir.filePath("mesh.bin")}, &output, &error), 0) << error.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(output).object();
    ASSERT_FALSE(object.isEmpty()) << output.left(300).toStdString();
    EXPECT_EQ(object["name"].toString(), "Mesh");
    EXPECT_EQ(object["id"].toInt(), 11);
    const QJsonObject records = object["vertex_records"].toObject();
    // Vertex 0: blue 10, green 20, red 30, alpha 40 in memory.
    EXPECT_EQ(records["colors"].toArray()[0].toArray(), (QJsonArray{30, 20, 10, 40}));
    EXPECT_EQ(records["positions"].toArray().size(), 16);
    EXPECT_EQ(records["selections"].toArray()[0].toBool(), true);
    EXPECT_EQ(records["selections"].toArray()[1].toBool(), false);
    const QJsonObject triangle = records["triangle_vertex_ids"].toArray()[1].toObject();
    EXPECT_EQ(triangle["first"].toInt(), 1);
    EXPECT_EQ(triangle["second"].toInt(), 5);
    EXPECT_EQ(triangle["third"].toInt(), 4);
    const QJsonArray textures = records["textures"].toArray();
    ASSERT_EQ(textures.size(), 2);
    const QJsonObject image = textures[0].toObject()["image"].toObject();
    EXPECT_EQ(image["rgb"].toObject()["format"].toString(), "JPG");
    EXPECT_EQ(image["rgb"].toObject()["data"].toInt(), compressed(source->texture(0)).rgbData().size());
    EXPECT_EQ(image["alpha"].toObject()["format"].toString(), "PNG");
    EXPECT_EQ(textures[1].toObject()["triangles"].toArray()[0].toInt(), 1);
}

} // namespace
