#include "io/cad/SHPLoadSaveFormat.h"

#include "io/formats/ByteOrder.h"
#include "model/cad/CadGeometricTests.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "tests/common/TestHelpers.h"

#include <QRegularExpression>

using namespace korvenda::test;

namespace {

using Data = HolmvarenGeometryData;

int addLayer(Data &data, const QString &name)
{
    Data::Layer layer(name);
    layer.visible = true;
    return data.addLayer(layer, false);
}

void addLine(Data &data, int layer, bool closed, const QVector<QVector3D> &points)
{
    Data::Line line;
    line.layer_id = layer;
    line.closed = closed;
    for (const QVector3D &p : points)
        line.vertices.append(Data::Vertex(p));
    data.addLine(line, Eigen::Vector3d(600000, 5100000, 400));
}

} // namespace

TEST(Shapefile, RecordsPartsIndexAndTable)
{
    TempDir dir;
    Data data;
    const int roads = addLayer(data, "roads");
    addLayer(data, "empty");
    const int ponds = addLayer(data, "ponds");
    addLine(data, roads, false, {{0, 0, 0}, {10, 0, 1}, {10, 10, 2}});
    addLine(data, roads, true, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    Data::Circle circle;
    circle.layer_id = ponds;
    circle.radius = 10;
    circle.center = QVector3D(1, 2, 3);
    data.addCircle(circle, Eigen::Vector3d(600000, 5100000, 400));

    LoadSaveOptions options;
    options.fileName = dir.filePath("plan.shp");
    ASSERT_EQ(SHPLoadSaveFormat().save(options, data).code, 1);
    const QByteArray shp = readFile(options.fileName);
    const QByteArray shx = readFile(dir.filePath("plan.shx"));
    const QByteArray dbf = readFile(dir.filePath("plan.dbf"));
    EXPECT_EQ(bytes::readBig<std::int32_t>(shp.constData()), 9994);
    EXPECT_EQ(bytes::readBig<std::int32_t>(shp.constData() + 24) * 2, shp.size());
    EXPECT_EQ(bytes::readLittle<std::int32_t>(shp.constData() + 32), 13);
    // Two records (the empty layer writes none).
    EXPECT_EQ(shx.size(), 100 + 2 * 8);
    EXPECT_EQ(bytes::readBig<std::int32_t>(shx.constData() + 100), 50);
    const char *first = shp.constData() + 100;
    EXPECT_EQ(bytes::readBig<std::int32_t>(first), 1);
    EXPECT_EQ(bytes::readLittle<std::int32_t>(first + 8 + 36), 2);  // parts
    EXPECT_EQ(bytes::readLittle<std::int32_t>(first + 8 + 40), 7);  // 3 + (3 + closing)
    EXPECT_EQ(bytes::readLittle<std::int32_t>(first + 8 + 48), 3);  // second part starts at 3
    EXPECT_DOUBLE_EQ(bytes::readLittle<double>(first + 8 + 4), 600000.0);  // record Xmin
    const int second = 100 + 8 + bytes::readBig<std::int32_t>(first + 4) * 2;
    EXPECT_EQ(bytes::readBig<std::int32_t>(shx.constData() + 108), second / 2);
    EXPECT_EQ(bytes::readLittle<std::int32_t>(shp.constData() + second + 8 + 40),
              CadUtils::circleSegmentCount(10, 0.001f) + 1);
    EXPECT_EQ(dbf.size(), 65 + 2 * 11 + 1);
    EXPECT_EQ(dbf.mid(65, 11), QByteArray("          1"));
    EXPECT_EQ(bytes::readLittle<std::int32_t>(dbf.constData() + 4), 2);

    // Without elements: a valid empty file with a zero box.
    Data none;
    addLayer(none, "nothing");
    ASSERT_EQ(SHPLoadSaveFormat().save(options, none).code, 1);
    const QByteArray empty = readFile(options.fileName);
    ASSERT_EQ(empty.size(), 100);
    for (int offset = 36; offset < 100; offset += 8)
        EXPECT_EQ(bytes::readLittle<double>(empty.constData() + offset), 0.0) << offset;
}

TEST(Shapefile, OgrinfoReadsLayersAsPolyLineZ)
{
    KORVENDA_TOOL_OR_SKIP(ogrinfo, "ogrinfo");
    TempDir dir;
    Data data;
    const int a = addLayer(data, "a");
    const int b = addLayer(data, "b");
    addLine(data, a, false, {{0, 0, 0}, {10, 0, 1}, {10, 10, 2}});
    addLine(data, b, true, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    addLine(data, b, false, {{1, 1, 1}, {2, 2, 2}});
    LoadSaveOptions options;
    options.fileName = dir.filePath("plan.shp");
    SHPLoadSaveFormat format;
    ASSERT_EQ(format.save(options, data).code, 1);
    QByteArray output, errors;
    ASSERT_EQ(runTool(ogrinfo, {"-ro", "-al", options.fileName}, &output, &errors), 0) << errors.toStdString();
    const QString listing = QString::fromUtf8(output);
    EXPECT_TRUE(listing.contains("Feature Count: 2")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("3D Line String") || listing.contains("3D Multi Line String")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("ID (Integer") || listing.contains("ID (Real")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("LINESTRING Z (600000 5100000 400,600010 5100000 401,600010 5100010 402)"))
        << listing.toStdString();
    EXPECT_TRUE(listing.contains("MULTILINESTRING Z ((600000 5100000 400,600005 5100000 400,600005 5100005 400,"
                                 "600000 5100000 400),(600001 5100001 401,600002 5100002 402))"))
        << listing.toStdString();
    std::shared_ptr<Data> target;
    EXPECT_EQ(SHPLoadSaveFormat().load(options, target).messages,
              QStringList{"Error at loading Shapefile - unknown format"});
}
