// Known answers of the orthophoto and CAD tables of the legacy project layout.
#include "camera/CompressedRgbaImageContainer.h"
#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/LegacyImageTable.h"
#include "model/OrthophotoTable.h"
#include "model/cad/GeometryDataTable.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using Data = HolmvarenGeometryData;
using Check = bool (*)(LegacyBufferVerifier &, uint64_t);

using LegacyBuffer::slot;

struct WorldInfo
{
    double values[6];
};

struct PointI
{
    int32_t x, y;
};

struct Vector3d
{
    double x, y, z;
};

// A finished buffer whose root is the table made by build; check must pass it.
struct Buffer
{
    Buffer(const std::function<uint64_t(LegacyBufferBuilder &)> &build, Check check)
    {
        LegacyBufferBuilder builder;
        builder.finish(build(builder));
        bytes.assign(builder.data(), builder.data() + builder.size());
        LegacyBufferVerifier verifier(bytes.data(), bytes.size(), 256, std::numeric_limits<uint64_t>::max());
        verified = verifier.verifyBuffer(check);
    }
    LegacyBufferTable root() const { return LegacyBufferTable::root(bytes.data()); }

    std::vector<uint8_t> bytes;
    bool verified = false;
};

uint64_t jpegImageTable(LegacyBufferBuilder &b, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(20, 40, 60));
    const CompressedRgbaImageContainer container(image);
    return writeImageTable(b, container.rgbData().constData(), container.rgbData().size(), "JPG");
}

uint64_t dataTable(LegacyBufferBuilder &b, double cellResolution, int rows, int columns,
                   const std::vector<double> &values)
{
    const uint64_t elements = b.createVector(values.data(), values.size());
    uint64_t start = b.startTable();
    b.addOffset(slot(2), elements);
    b.addScalar<int32_t>(slot(1), columns, 0);
    b.addScalar<int32_t>(slot(0), rows, 0);
    const uint64_t matrix = b.endTable(start);
    start = b.startTable();
    b.addScalar<double>(slot(1), cellResolution, 0.0);
    b.addStruct(slot(7), Vector3d{1, 2, 3});
    b.addOffset(slot(6), matrix);
    b.addStruct(slot(3), PointI{4, 5});
    b.addStruct(slot(2), PointI{1, 2});
    return b.endTable(start);
}

TEST(LegacyOrthophotoTableTest, SingleImageFormReadsAsOneTile)
{
    const Buffer buffer(
        [](LegacyBufferBuilder &b) {
            const uint64_t image = jpegImageTable(b, 8);
            const uint64_t name = b.createString("old", 3);
            const uint64_t empty = b.createString("", 0);
            const uint64_t start = b.startTable();
            b.addOffset(slot(3), empty);
            b.addOffset(slot(2), name);
            b.addOffset(slot(1), image);
            b.addStruct(slot(0), WorldInfo{{0.5, -0.5, 0, 0, 100, 200}});
            b.addScalar<uint8_t>(slot(4), 1, 0);
            return b.endTable(start);
        },
        verifyOrthophotoTable);
    ASSERT_TRUE(buffer.verified);
    const HolmvarenDOF::Ptr dof = readOrthophotoTable(buffer.root());
    EXPECT_EQ(dof->name, QStringLiteral("old"));
    EXPECT_TRUE(dof->rendered);
    EXPECT_FALSE(dof->isGenerated());
    ASSERT_EQ(dof->subimages().size(), 1u);
    EXPECT_EQ(dof->subimages()[0].offset, QPoint(0, 0));
    EXPECT_FALSE(dof->subimages()[0].data);
    EXPECT_FALSE(dof->subimages()[0].container->hasAlphaChannel());
    EXPECT_EQ(dof->subimages()[0].container->width(), 8);
    EXPECT_EQ(dof->worldInfo().position, Eigen::Vector2d(100, 200));
}

// Tiles stored away from (0, 0) are moved there, and the georeference moves
// with them: no pixel changes its place in the world.
TEST(LegacyOrthophotoTableTest, TileOffsetsAwayFromTheOriginKeepTheGeoreference)
{
    const Buffer buffer(
        [](LegacyBufferBuilder &b) {
            const uint64_t image = jpegImageTable(b, 4);
            uint64_t start = b.startTable();
            b.addStruct(slot(2), PointI{10, 20});
            b.addOffset(slot(0), image);
            const uint64_t tile = b.endTable(start);
            const uint64_t tiles = b.createOffsetVector(&tile, 1);
            start = b.startTable();
            b.addOffset(slot(8), tiles);
            b.addStruct(slot(0), WorldInfo{{0.5, -0.5, 0, 0, 100, 200}});
            return b.endTable(start);
        },
        verifyOrthophotoTable);
    ASSERT_TRUE(buffer.verified);
    const HolmvarenDOF::Ptr dof = readOrthophotoTable(buffer.root());
    ASSERT_EQ(dof->subimages().size(), 1u);
    EXPECT_EQ(dof->subimages()[0].offset, QPoint(0, 0));
    EXPECT_EQ(dof->worldInfo().position, Eigen::Vector2d(105, 190));
    EXPECT_EQ(dof->pixelToWorld(QPointF(0.5, 0.5)), QPointF(105, 190)); // centre of the top-left pixel
}

TEST(LegacyOrthophotoTableTest, DataTableKnownAnswers)
{
    HolmvarenDOF::Data data;
    data.cellSize = 0.25f;
    data.cellResolution = 4;
    data.dsmMatrix.resize(2, 3);
    data.dsmMatrix << 1, 2, 3, 4, 5, 6;
    data.gains = {{5, 1.5}, {std::numeric_limits<uint64_t>::max(), 2.5}};
    const Buffer buffer([&data](LegacyBufferBuilder &b) { return buildOrthophotoDataTable(data, b); },
                        verifyOrthophotoDataTable);
    ASSERT_TRUE(buffer.verified);
    const LegacyBufferTable table = buffer.root();
    EXPECT_EQ(table.scalar<double>(slot(0), 0.0), 0.25);
    EXPECT_EQ(table.scalar<double>(slot(1), 0.0), 4.0);
    const LegacyBufferTable::Vector values = table.table(slot(6)).vector(slot(2));
    ASSERT_EQ(values.size, 6u);
    std::vector<double> stored(6);
    std::memcpy(stored.data(), values.data, 6 * sizeof(double));
    EXPECT_EQ(stored, (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_TRUE(table.table(slot(8)).isNull()); // no image set

    const auto read = readOrthophotoDataTable(table);
    EXPECT_EQ(read->dsmMatrix, data.dsmMatrix);
    EXPECT_EQ(read->gains, data.gains); // key -1 comes back with all 64 bits set
    EXPECT_EQ(read->cellSize, 0.25f);
    EXPECT_EQ(read->cellResolution, 4);
    EXPECT_FALSE(read->imageSet);

    HolmvarenDOF::Data zero;
    const Buffer empty([&zero](LegacyBufferBuilder &b) { return buildOrthophotoDataTable(zero, b); },
                       verifyOrthophotoDataTable);
    EXPECT_EQ(empty.root().fieldPosition(slot(0)), 0u);
    EXPECT_EQ(empty.root().fieldPosition(slot(1)), 0u);
}

TEST(LegacyOrthophotoTableTest, CellResolutionTruncatesAndBadGridsAreRefused)
{
    for (const double stored : {2.9, -2.9}) {
        const Buffer buffer([stored](LegacyBufferBuilder &b) { return dataTable(b, stored, 1, 1, {7}); },
                            verifyOrthophotoDataTable);
        ASSERT_TRUE(buffer.verified);
        EXPECT_EQ(readOrthophotoDataTable(buffer.root())->cellResolution, stored > 0 ? 2 : -2);
    }
    struct Case
    {
        double resolution;
        int rows, columns;
        std::vector<double> values;
    };
    for (const Case &c : {Case{1, 2, 2, {1, 2, 3}}, Case{1, -1, 2, {}}, Case{1e12, 1, 1, {1}},
                          Case{std::numeric_limits<double>::quiet_NaN(), 1, 1, {1}}}) {
        const Buffer buffer([&c](LegacyBufferBuilder &b) { return dataTable(b, c.resolution, c.rows, c.columns, c.values); },
                            verifyOrthophotoDataTable);
        EXPECT_FALSE(buffer.verified) << c.rows << " x " << c.columns << ", " << c.resolution;
    }
}

// Writes data into a buffer and reads it into into.
void throughTable(const Data &data, Data &into)
{
    const Buffer buffer([&data](LegacyBufferBuilder &b) { return writeGeometryDataFlatBuffers(data, b); },
                        verifyGeometryDataTable);
    ASSERT_TRUE(buffer.verified);
    readGeometryDataFlatBuffers(buffer.root(), into);
}

TEST(LegacyGeometryDataTableTest, ElementsFollowTheirLayerTables)
{
    Data data;
    data.origin = Eigen::Vector3d(500000, 5000000, 300);
    data.layers.clear();
    for (const int id : {0, 2, 5}) {
        Data::Layer layer(QStringLiteral("L%1").arg(id));
        layer.color = 0xFF000000u | QRgb(id);
        data.layers.insert(id, layer);
    }
    data.selected_layer = 5;
    for (const int id : {5, 0, 2}) {
        Data::Point point(data);
        point.layer_id = id;
        point.location = QVector3D(float(id), 1, 2);
        data.points.append(point);
    }
    Data::Point unset(data);
    unset.font_size.reset();
    Data::Point zero(data);
    zero.font_size = 0;
    data.points << unset << zero;
    Data::Measurement measurement(data);
    measurement.font_size = 0;
    data.measurements << measurement;

    Data read;
    throughTable(data, read);
    EXPECT_EQ(read.origin, data.origin);
    // The default layer 0 differs in name: L0, L2 and L5 become 1, 2 and 3.
    ASSERT_EQ(read.layers.keys(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(read.layers[3].name, QStringLiteral("L5"));
    EXPECT_EQ(read.selected_layer, 3);
    ASSERT_EQ(read.points.size(), 5);
    EXPECT_EQ(read.points[0].layer_id, 3);
    EXPECT_EQ(read.points[1].layer_id, 1);
    EXPECT_EQ(read.points[2].layer_id, 2);
    EXPECT_EQ(read.points[3].font_size, 10);
    EXPECT_FALSE(read.points[4].font_size);
    EXPECT_EQ(read.measurements[0].font_size, 0);
    EXPECT_EQ(read.points[0].location, QVector3D(5, 1, 2));
}

TEST(LegacyGeometryDataTableTest, LayersMergeByNameAndStyle)
{
    Data data;
    Data::Layer roads(QStringLiteral("Roads"));
    roads.color = 0xFF112233u;
    roads.line_weight = 0.5f;
    data.layers.insert(1, roads);

    Data same;
    same.layers.insert(1, roads);
    throughTable(data, same);
    EXPECT_EQ(same.layers.size(), 2);

    Data other;
    Data::Layer blue = roads;
    blue.color = 0xFF0000FFu;
    other.layers.insert(1, blue);
    throughTable(data, other);
    ASSERT_EQ(other.layers.size(), 3);
    EXPECT_EQ(other.layers.last().name, QStringLiteral("Roads #1"));

    // A drawing at another origin shifts positions, not extrusion directions.
    Data shifted;
    shifted.origin = Eigen::Vector3d(10, 0, 0);
    Data circles;
    circles.origin = Eigen::Vector3d(11, 0, 0);
    Data::Circle circle(circles);
    circle.center = QVector3D(1, 2, 3);
    circle.extrusion_direction = QVector3D(0, 0, -1);
    circles.circles << circle;
    throughTable(circles, shifted);
    ASSERT_EQ(shifted.circles.size(), 1);
    EXPECT_EQ(shifted.circles[0].center, QVector3D(2, 2, 3));
    EXPECT_EQ(shifted.circles[0].extrusion_direction, QVector3D(0, 0, -1));
}

} // namespace
