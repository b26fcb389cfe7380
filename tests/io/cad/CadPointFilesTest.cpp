#include "io/cad/CadPointFiles.h"
#include "io/cad/GeometryDataFiles.h"
#include "io/dxf/DXFLoadSaveFormat.h"

#include "crs/CsHandler.h"
#include "tests/common/TestHelpers.h"

#include <stdexcept>

using namespace korvenda::test;

namespace {

using Data = HolmvarenGeometryData;

std::shared_ptr<Data> pointsDrawing()
{
    auto data = std::make_shared<Data>();
    Data::Layer layer("survey");
    layer.visible = true;
    const int id = data->addLayer(layer, false);
    const struct
    {
        const char *name, *code;
        QVector3D at;
        std::optional<QRgb> color;
    } points[] = {{"a,b", "TREE", {0, 0, 0}, qRgb(10, 20, 30)},
                  {"P 2", "kerb,left", {1.5f, -2.25f, 3}, std::nullopt},
                  {"", "", {100, 200, 0.125f}, qRgb(255, 0, 0)}};
    for (const auto &p : points) {
        Data::Point point;
        point.layer_id = id;
        point.name = p.name;
        point.code = p.code;
        point.location = p.at;
        point.color = p.color;
        data->addPoint(point, Eigen::Vector3d(600000, 5100000, 400));
    }
    return data;
}

template <class Format> std::shared_ptr<Data> roundTrip(Format &format, const Data &data, const QString &path)
{
    LoadSaveOptions options;
    options.fileName = path;
    EXPECT_FALSE(isLoadSaveError(format.save(options, data)));
    auto back = std::make_shared<Data>();
    const LoadSaveResult result = format.load(options, back);
    EXPECT_FALSE(isLoadSaveError(result)) << result.messages.join(" ").toStdString();
    return back;
}

Eigen::Vector3d world(const Data &data, const Data::Point &p)
{
    return data.origin + Eigen::Vector3d(p.location.x(), p.location.y(), p.location.z());
}

} // namespace

TEST(CadPointFiles, TextRoundTripsWithQuotesCodesAndColours)
{
    TempDir dir;
    const auto data = pointsDrawing();
    for (const QChar separator : {QChar(','), QChar(' '), QChar(';')}) {
        TXTLoadSaveFormat<Data> txt;
        txt.separator = separator;
        txt.colors = true;
        txt.pointCode = true;
        KOOLoadSaveFormat<Data> koo;
        koo.separator = separator;
        koo.pointCode = true;
        const auto fromTxt = roundTrip(txt, *data, dir.filePath("site.points.txt"));
        const auto fromKoo = roundTrip(koo, *data, dir.filePath("site.koo"));
        for (const auto &back : {fromTxt, fromKoo}) {
            ASSERT_EQ(back->points.size(), 3) << separator.toLatin1();
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(back->points[i].name, data->points[i].name) << separator.toLatin1();
                EXPECT_EQ(back->points[i].code, data->points[i].code);
                EXPECT_LT((world(*back, back->points[i]) - world(*data, data->points[i])).norm(), 1e-3);
            }
        }
        EXPECT_EQ(*fromTxt->points[0].color, qRgb(10, 20, 30));
        EXPECT_EQ(*fromTxt->points[1].color, qRgb(0, 0, 0)) << "no colour of its own writes black";
        EXPECT_FALSE(fromKoo->points[0].color.has_value());
        // The layer is the file name without its last suffix.
        EXPECT_GE(fromTxt->findLayerByName("site.points", -1), 0);
        EXPECT_EQ(*fromTxt->layers[fromTxt->points[0].layer_id].color, 0xFF000000u);
    }
}

TEST(CadPointFiles, WrittenTextKnownAnswer)
{
    TempDir dir;
    const auto data = pointsDrawing();
    TXTLoadSaveFormat<Data> txt;
    txt.separator = ',';
    txt.decimalPlaces = 2;
    txt.pointCode = true;
    LoadSaveOptions options;
    options.fileName = dir.filePath("out.txt");
    ASSERT_FALSE(isLoadSaveError(txt.save(options, *data)));
    EXPECT_EQ(readFile(options.fileName).toStdString(), "\"a,b\",600000.00,5100000.00,400.00,TREE\n"
                                          "P 2,600001.50,5099997.75,403.00,\"kerb,left\"\n"
                                          "P 3,600100.00,5100200.00,400.13,\n");
    txt.layers = std::set<int>{};
    ASSERT_FALSE(isLoadSaveError(txt.save(options, *data)));
    EXPECT_TRUE(readFile(options.fileName).isEmpty());
}

TEST(CadPointFiles, LoadFailures)
{
    TempDir dir;
    const QString two = dir.filePath("two.txt");
    writeFile(two, "a 1\nb 1 2 3\n");
    LoadSaveOptions options;
    options.fileName = two;
    auto data = std::make_shared<Data>();
    LoadSaveResult result = TXTLoadSaveFormat<Data>().load(options, data);
    ASSERT_TRUE(isLoadSaveError(result));
    EXPECT_EQ(result.messages, QStringList{"Error at loading TXT points file"});
    // KOO counts no fields: the bad line is skipped, the good one read.
    result = KOOLoadSaveFormat<Data>().load(options, data);
    EXPECT_FALSE(isLoadSaveError(result));
    EXPECT_EQ(data->points.size(), 1);
    options.fileName = dir.filePath("missing.txt");
    EXPECT_EQ(TXTLoadSaveFormat<Data>().load(options, data).messages,
              QStringList{"Error at loading TXT geometry data"});
    // An empty file adds its layer and no point.
    options.fileName = dir.filePath("empty.koo");
    writeFile(options.fileName, "");
    auto fresh = std::make_shared<Data>();
    EXPECT_FALSE(isLoadSaveError(KOOLoadSaveFormat<Data>().load(options, fresh)));
    EXPECT_GE(fresh->findLayerByName("empty", -1), 0);
    EXPECT_TRUE(fresh->points.isEmpty());
}

TEST(CadPointFiles, PlyVerticesBecomePoints)
{
    TempDir dir;
    const QString path = dir.filePath("cloud.ply");
    writeFile(path, "ply\nformat ascii 1.0\nelement vertex 3\nproperty double x\nproperty double y\n"
                    "property double z\nproperty uchar red\nelement face 1\nproperty list uchar int vertex_indices\n"
                    "end_header\n1000 2000 10 200\n1001 2000 11 7\n1000 2001 12 0\n3 0 1 2\n");
    LoadSaveOptions options;
    options.fileName = path;
    auto data = std::make_shared<Data>();
    ASSERT_FALSE(isLoadSaveError(PLYLoadSaveFormat<Data>().load(options, data)));
    ASSERT_EQ(data->points.size(), 3);
    EXPECT_EQ(*data->points[0].color, qRgb(200, 0, 0));
    EXPECT_LT((world(*data, data->points[2]) - Eigen::Vector3d(1000, 2001, 12)).norm(), 1e-6);
    EXPECT_FALSE(data->points[0].name.isEmpty()) << "the drawing names unnamed points";
    writeFile(path, "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n1\n");
    auto other = std::make_shared<Data>();
    const LoadSaveResult bad = PLYLoadSaveFormat<Data>().load(options, other);
    ASSERT_TRUE(isLoadSaveError(bad));
    EXPECT_TRUE(other->points.isEmpty());
}

TEST(GeometryDataFiles, FormatBySuffixAndThrowingCalls)
{
    EXPECT_TRUE(std::dynamic_pointer_cast<DXFLoadSaveFormat<Data>>(geometryDataFormatForFile("a/plan.DXF")));
    EXPECT_TRUE(std::dynamic_pointer_cast<KOOLoadSaveFormat<Data>>(geometryDataFormatForFile("p.Koo")));
    EXPECT_TRUE(std::dynamic_pointer_cast<TXTLoadSaveFormat<Data>>(geometryDataFormatForFile("p.txt")));
    EXPECT_TRUE(std::dynamic_pointer_cast<PLYLoadSaveFormat<Data>>(geometryDataFormatForFile("p.ply")));
    try {
        geometryDataFormatForFile("roads.shp");
        FAIL() << "no exception";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Geometry data - Unsupported format");
    }

    TempDir dir;
    Data::Ptr data;
    const CsHandler &metres = CsHandler::defaultHandler();
    EXPECT_THROW(readGeometryDataFile(geometryDataFormatForFile("x.dxf"), data, dir.filePath("x.dxf"), nullptr,
                                      metres),
                 std::invalid_argument);
    EXPECT_TRUE(data) << "the drawing stays in the pointer";
    const QString path = dir.filePath("plan.dxf");
    writeGeometryDataFile(geometryDataFormatForFile(path), *pointsDrawing(), path, nullptr, metres);
    Data::Ptr back;
    readGeometryDataFile(geometryDataFormatForFile(path), back, path, nullptr, metres);
    EXPECT_EQ(back->points.size(), 3);
}
