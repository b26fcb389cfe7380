#include "io/cad/GeometryDataFiles.h"
#include "io/cad/LandXMLLoadSaveFormat.h"

#include "crs/CsHandler.h"
#include "crs/FbLoader.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenVolume.h"
#include "model/LoadSaveCalls.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "tests/common/TestHelpers.h"

#include <QRegularExpression>

#include <cmath>

using namespace korvenda::test;

namespace {

std::shared_ptr<HolmvarenMesh> loadMesh(const QString &path, LoadSaveResult *result = nullptr,
                                        const CsHandler &handler = CsHandler::defaultHandler())
{
    LoadSaveOptions options = makeLoadSaveOptions(path, nullptr, handler);
    auto mesh = std::make_shared<HolmvarenMesh>();
    const LoadSaveResult r = LandXMLLoadSaveFormat<HolmvarenMesh>().load(options, mesh);
    if (result)
        *result = r;
    return mesh;
}

template <typename T>
LoadSaveResult saveObject(const T &object, const QString &path, const CsHandler &handler = CsHandler::defaultHandler())
{
    LoadSaveOptions options = makeLoadSaveOptions(path, nullptr, handler);
    return LandXMLLoadSaveFormat<T>().save(options, object);
}

// A 3 x 2 grid of points far from zero, with two triangles.
std::shared_ptr<HolmvarenMesh> smallMesh()
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->name = QStringLiteral("ground");
    for (int i = 0; i < 4; ++i) {
        PointXYZRGBL p;
        p.x = float(i % 2) * 10.0f;
        p.y = float(i / 2) * 10.0f;
        p.z = float(i) * 0.25f;
        mesh->points()->push_back(p);
    }
    mesh->resetHistory();
    mesh->triangles() = {{0, 1, 2}, {2, 1, 3}};
    mesh->translateOrigin(500000.0, 5000000.0, 300.0);
    return mesh;
}

class LandXmlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { crs::loadEpsgDatabase(); }
    TempDir dir;
};

TEST_F(LandXmlTest, SharedSurfacesAgainstElementTree)
{
    KORVENDA_SHARED_DATA_OR_SKIP(data, "cad/landxml/lutra/tests/data");
    KORVENDA_PYTHON_OR_SKIP(python, "xml.etree.ElementTree");
    // Points and triangles as counted by xml.etree: visible faces, quads counting twice.
    const QString script = QStringLiteral(
        "import sys, xml.etree.ElementTree as ET\n"
        "points = triangles = 0\n"
        "names = []\n"
        "for s in ET.parse(sys.argv[1]).getroot().iter():\n"
        "    if not s.tag.endswith('}Surface') and s.tag != 'Surface': continue\n"
        "    names.append(s.get('name'))\n"
        "    for e in s.iter():\n"
        "        t = e.tag.split('}')[-1]\n"
        "        if t == 'P': points += 1\n"
        "        if t == 'F' and e.get('i') != '1': triangles += len(e.text.split()) - 2\n"
        "print(points, triangles, ' + '.join(names))\n");
    for (const QString name : {"Example_Clean.xml", "Example_Clean_without_schema.xml",
                               "3D_modell_underlag_skyfall_20230915.xml", "land_xml_empty_surface.xml"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = data + "/" + name;
        QByteArray out;
        ASSERT_EQ(runTool(python, {"-c", script, path}, &out), 0);
        const QStringList expected = QString::fromUtf8(out).trimmed().split(' ');
        LoadSaveResult result;
        const auto mesh = loadMesh(path, &result);
        ASSERT_EQ(result.code, 1);
        EXPECT_EQ(mesh->pointCount(), expected[0].toULongLong());
        EXPECT_EQ(mesh->triangles().size(), expected[1].toULongLong());
        EXPECT_EQ(mesh->name, QStringList(expected.mid(2)).join(' '));
        for (const HolmvarenMesh::Triangle &t : mesh->triangles())
            for (std::uint32_t corner : t)
                ASSERT_LT(corner, mesh->pointCount());
    }
    // Documents without surfaces read as empty meshes.
    for (const QString name : {"land_xml_no_surface.xml", "land_xml_with_unsupported_schema.xml", "just_xml.xml"}) {
        LoadSaveResult result;
        const auto mesh = loadMesh(data + "/" + name, &result);
        EXPECT_EQ(result.code, 1) << name.toStdString();
        EXPECT_EQ(mesh->pointCount(), 0u) << name.toStdString();
    }
}

TEST_F(LandXmlTest, TruncatedDocumentIsAParseError)
{
    const QString path = dir.filePath("cut.xml");
    ASSERT_EQ(saveObject(*smallMesh(), path).code, 1);
    const QByteArray bytes = readFile(path);
    writeFile(path, bytes.left(bytes.size() / 2));
    try {
        loadMesh(path);
        FAIL() << "read a truncated document";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString(e.what()).startsWith("LandXML parse error - ")) << e.what();
    }
    LoadSaveResult result;
    loadMesh(dir.filePath("missing.xml"), &result);
    EXPECT_EQ(result.messages.join(' '), QStringLiteral("Error loading LandXML mesh - file error"));
}

TEST_F(LandXmlTest, MeshRoundTripInEveryDeclaredUnit)
{
    struct Case
    {
        CsHandler handler;
        const char *units;
    };
    const Case cases[] = {
        {CsHandler(QStringLiteral("m"), 1.0), "<Metric areaUnit=\"squareMeter\" linearUnit=\"meter\""},
        {CsHandler(QStringLiteral("ft"), 0.3048), "<Imperial areaUnit=\"squareFoot\" linearUnit=\"foot\""},
        {CsHandler(QStringLiteral("ftUS"), 1200.0 / 3937.0), "linearUnit=\"USSurveyFoot\""},
        // No LandXML unit of this size: written in metres.
        {CsHandler(QStringLiteral("half"), 0.5), "<Metric areaUnit=\"squareMeter\" linearUnit=\"meter\""},
    };
    const auto mesh = smallMesh();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        const QString path = dir.filePath("mesh.xml");
        ASSERT_EQ(saveObject(*mesh, path, c.handler).code, 1);
        const QString text = QString::fromUtf8(readFile(path));
        EXPECT_TRUE(text.contains(QLatin1String(c.units)));
        EXPECT_TRUE(text.contains("<Surface name=\"ground\">"));
        EXPECT_TRUE(text.contains("<F>3 2 4</F>"));
        // Read back with a metre handler: the declared unit governs.
        const auto back = loadMesh(path);
        ASSERT_EQ(back->pointCount(), 4u);
        ASSERT_EQ(back->triangles(), mesh->triangles());
        for (std::size_t i = 0; i < 4; ++i) {
            const PointXYZRGBL &a = mesh->point(i);
            const PointXYZRGBL &b = back->point(i);
            EXPECT_NEAR(back->origin().x + b.x, mesh->origin().x + a.x, 1e-6);
            EXPECT_NEAR(back->origin().y + b.y, mesh->origin().y + a.y, 1e-6);
            EXPECT_NEAR(back->origin().z + b.z, mesh->origin().z + a.z, 1e-6);
        }
    }
    // Feet text, all three coordinates (as Python prints 5000000 / 0.3048 ... with %.17g).
    ASSERT_EQ(saveObject(*mesh, dir.filePath("ft.xml"), CsHandler(QStringLiteral("ft"), 0.3048)).code, 1);
    const QByteArray feet = readFile(dir.filePath("ft.xml"));
    EXPECT_TRUE(feet.contains("<P id=\"1\">16404199.475065617 1640419.9475065616 984.25196850393695</P>")) << feet.constData();
}

TEST_F(LandXmlTest, QuadsInvisibleFacesAndUnknownIds)
{
    const QString path = dir.filePath("quad.xml");
    writeFile(path, "<?xml version=\"1.0\"?><LandXML><Surfaces><Surface name=\"q\"><Definition><Pnts>"
                    "<P id=\"10\">0 0 1</P><P id=\"11\">0 1 2</P><P id=\"12\">1 1 3</P><P id=\"13\">1 0 4</P>"
                    "<P id=\"14\">5 5 </P></Pnts><Faces>"
                    "<F>10 11 12 13</F><F i=\"1\">10 11 12</F><F>10 11 99</F></Faces></Definition></Surface>"
                    "</Surfaces></LandXML>");
    const auto mesh = loadMesh(path);
    EXPECT_EQ(mesh->pointCount(), 4u); // the trailing blank makes the fifth text unreadable
    ASSERT_EQ(mesh->triangles().size(), 2u);
    // Split along a-c: the two halves do not overlap.
    EXPECT_EQ(mesh->triangles()[0], (HolmvarenMesh::Triangle{0, 1, 2}));
    EXPECT_EQ(mesh->triangles()[1], (HolmvarenMesh::Triangle{0, 2, 3}));
}

TEST_F(LandXmlTest, GeometryDataRoundTrip)
{
    HolmvarenGeometryData data;
    HolmvarenGeometryData::Layer roads(QStringLiteral("roads"));
    roads.color = qRgb(10, 20, 30);
    const int roadLayer = data.addLayer(roads, false);
    const Eigen::Vector3d anchor(500000, 5000000, 300);
    HolmvarenGeometryData::Point point;
    point.layer_id = roadLayer;
    point.name = QStringLiteral("P1");
    point.code = QStringLiteral("TREE");
    point.color = qRgb(200, 0, 0);
    point.location = QVector3D(1.5f, 2.5f, 3.5f);
    data.addPoint(point, anchor);
    HolmvarenGeometryData::Line line;
    line.layer_id = roadLayer;
    line.closed = true;
    for (const QVector3D &p : {QVector3D(0, 0, 0), QVector3D(10, 0, 1), QVector3D(10, 10, 2)})
        line.vertices.append(HolmvarenGeometryData::Vertex(p));
    data.addLine(line, anchor);
    const QString path = dir.filePath("cad.xml");
    ASSERT_EQ(saveObject(data, path).code, 1);
    EXPECT_TRUE(geometryDataFormatForFile(path) != nullptr);

    auto back = std::make_shared<HolmvarenGeometryData>();
    LoadSaveOptions options = makeLoadSaveOptions(path, nullptr, CsHandler::defaultHandler());
    ASSERT_EQ(LandXMLLoadSaveFormat<HolmvarenGeometryData>().load(options, back).code, 1);
    EXPECT_TRUE(back->rendered);
    ASSERT_EQ(back->points.size(), 1);
    const HolmvarenGeometryData::Point &p = back->points[0];
    EXPECT_EQ(p.name, QStringLiteral("P1"));
    EXPECT_EQ(p.code, QStringLiteral("TREE"));
    EXPECT_EQ(p.color, std::optional<QRgb>(qRgb(200, 0, 0)));
    EXPECT_EQ(back->layer(p.layer_id).name, QStringLiteral("roads"));
    EXPECT_NEAR(back->origin.x() + p.location.x(), 500001.5, 1e-3);
    EXPECT_NEAR(back->origin.z() + p.location.z(), 303.5, 1e-3);
    ASSERT_EQ(back->lines.size(), 1);
    EXPECT_TRUE(back->lines[0].closed);
    EXPECT_EQ(back->lines[0].vertices.size(), 3);
    EXPECT_EQ(back->layer(back->lines[0].layer_id).color, std::optional<QRgb>(qRgb(10, 20, 30)));
}

TEST_F(LandXmlTest, VolumeWritesBothSurfacesAndFigures)
{
    HolmvarenVolume volume;
    volume.name = QStringLiteral("pile");
    volume.meshBefore = smallMesh();
    volume.meshBefore->name = QStringLiteral("before");
    volume.meshAfter = smallMesh();
    volume.meshAfter->name = QStringLiteral("after");
    volume.cut = 2.0;
    volume.fill = 12.5;
    const QString path = dir.filePath("volume.xml");
    ASSERT_EQ(saveObject(volume, path).code, 1);
    const QString text = QString::fromUtf8(readFile(path));
    EXPECT_EQ(text.count("<Surface "), 2);
    EXPECT_TRUE(text.contains("surfBase=\"before\" surfCompare=\"after\" volCut=\"2.00000000\" volFill=\"12.50000000\" "
                              "volTotal=\"10.50000000\""));
    LoadSaveResult result;
    const auto both = loadMesh(path, &result);
    EXPECT_EQ(both->name, QStringLiteral("before + after"));
    EXPECT_EQ(both->pointCount(), 8u);
    EXPECT_EQ(both->triangles().back(), (HolmvarenMesh::Triangle{6, 5, 7}));
}

} // namespace
