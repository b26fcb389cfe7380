#include "io/formats/MeshExchangeFormats.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <QXmlStreamReader>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace korvenda::test;

// Two triangles over four vertices, far from the origin, the second degenerate.
HolmvarenMesh::Ptr sampleMesh()
{
    auto mesh = makeMesh({500000, 5000000, 300},
                         {pointAt(0, 0, 0, 255, 128, 0), pointAt(2, 0, 0), pointAt(0, 3, 0), pointAt(2, 0, 0)},
                         {{0, 1, 2}, {0, 1, 3}});
    mesh->name = QStringLiteral("site");
    return mesh;
}

// Every element of an XML document by name, in document order: attributes and text.
struct XmlElement
{
    QXmlStreamAttributes attributes;
    QString text;
};

std::multimap<QString, XmlElement> elementsOf(const QByteArray &xml)
{
    std::multimap<QString, XmlElement> elements;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        XmlElement element;
        element.attributes = reader.attributes();
        const QString name = reader.name().toString();
        if (QStringList{"up_axis", "authoring_tool", "float_array", "vcount", "p"}.contains(name))
            element.text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        elements.emplace(name, element);
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return elements;
}

const XmlElement &first(const std::multimap<QString, XmlElement> &elements, const char *name)
{
    static const XmlElement none;
    const auto it = elements.find(name);
    return it == elements.end() ? none : it->second;
}

TEST(StlFormat, BinaryRecordsAreFiftyBytesOfLocalCoordinates)
{
    TempDir dir;
    const QString path = dir.filePath("m.stl");
    LoadSaveOptions options = optionsFor(path);
    auto one = makeMesh({500000, 0, 0}, {pointAt(0, 0, 0), pointAt(1, 0, 0), pointAt(0, 1, 0)}, {{0, 1, 2}});
    ASSERT_EQ(STLLoadSaveFormat().save(options, *one).code, 1);
    const QByteArray file = readFile(path);
    ASSERT_EQ(file.size(), 134);
    EXPECT_EQ(file.left(80), QByteArray(80, '\0'));
    EXPECT_EQ(file.mid(80, 4), QByteArray("\1\0\0\0", 4));
    // (c - a) x (b - a) = (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    EXPECT_EQ(valueAt<float>(file, 84 + 8), -1.0f);
    EXPECT_EQ(valueAt<float>(file, 84 + 24), 1.0f); // vertex 1 x, local
    EXPECT_EQ(file.right(2), QByteArray("\0\0", 2));

    ASSERT_EQ(STLLoadSaveFormat().save(options, *sampleMesh()).code, 1);
    EXPECT_EQ(valueAt<float>(readFile(path), 84 + 50), 0.0f); // degenerate: zero normal
}

TEST(StlFormat, TextFacetsAndUnsupportedLoad)
{
    TempDir dir;
    const QString path = dir.filePath("m.ascii.stl");
    LoadSaveOptions options = optionsFor(path);
    STLLoadSaveFormat text;
    text.binary = false;
    auto one = makeMesh({}, {pointAt(0, 0, 0), pointAt(1.5f, 0, 0), pointAt(0, 1e-7f, 0)}, {{0, 1, 2}});
    one->name = QStringLiteral("part");
    ASSERT_EQ(text.save(options, *one).code, 1);
    EXPECT_EQ(readFile(path), "solid part\n facet normal 0 0 -1\n  outer loop\n   vertex 0 0 0\n"
                              "   vertex 1.5 0 0\n   vertex 0 1e-07 0\n  endloop\n endfacet\nendsolid part\n");
    auto mesh = std::make_shared<HolmvarenMesh>();
    EXPECT_EQ(text.load(options, mesh).messages, QStringList{"Error at loading STL - unknown format"});
}

TEST(DaeFormat, ColladaInMetresWithZUp)
{
    TempDir dir;
    const QString path = dir.filePath("m.dae");
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(DAELoadSaveFormat().save(options, *sampleMesh()).code, 1);
    const auto xml = elementsOf(readFile(path));
    EXPECT_EQ(first(xml, "COLLADA").attributes.value("version"), "1.4.1");
    EXPECT_EQ(first(xml, "unit").attributes.value("meter"), "1");
    EXPECT_EQ(first(xml, "unit").attributes.value("name"), "meter");
    EXPECT_EQ(first(xml, "up_axis").text, "Z_UP");
    EXPECT_EQ(first(xml, "authoring_tool").text, "Korvenda v4.2.1");
    QStringList arrays;
    for (auto [it, end] = xml.equal_range("float_array"); it != end; ++it)
        arrays << it->second.text;
    ASSERT_EQ(arrays.size(), 2);
    EXPECT_EQ(arrays[0], "0 0 0 2 0 0 0 3 0 2 0 0 ");
    EXPECT_TRUE(arrays[1].startsWith("1 0.501961 0 0 0 0 "));
    EXPECT_EQ(first(xml, "polylist").attributes.value("count"), "2");
    EXPECT_EQ(first(xml, "vcount").text, "3 3 ");
    EXPECT_EQ(first(xml, "p").text, "0 1 2 0 1 3 ");
    EXPECT_EQ(first(xml, "node").attributes.value("name"), "site");

    DAELoadSaveFormat plain;
    plain.colors = false;
    ASSERT_EQ(plain.save(options, HolmvarenMesh()).code, 1);
    const QByteArray empty = readFile(path);
    EXPECT_FALSE(empty.contains("meshId0-colors"));
    EXPECT_FALSE(empty.contains("COLOR"));
    EXPECT_TRUE(empty.contains("<polylist count=\"0\""));
}

// The counts `assimp info` reports for a file; -1 when it is not there.
int assimpCount(const QByteArray &info, const char *key)
{
    const QRegularExpression line(QStringLiteral("\\n%1:\\s+(\\d+)").arg(key));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(info));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST(MeshExchangePeers, AssimpReadsOurStlAndCollada)
{
    KORVENDA_TOOL_OR_SKIP(assimp, "assimp");
    TempDir dir;
    auto mesh = sampleMesh();
    mesh->point(3) = pointAt(2, 3, 1); // a proper second triangle
    for (const char *name : {"m.stl", "m.ascii.stl", "m.dae"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        LoadSaveOptions options = optionsFor(path);
        LoadSaveResult result;
        if (QString(name).endsWith(".dae")) {
            result = DAELoadSaveFormat().save(options, *mesh);
        } else {
            STLLoadSaveFormat format;
            format.binary = !QString(name).contains("ascii");
            result = format.save(options, *mesh);
        }
        ASSERT_EQ(result.code, 1);
        QByteArray output;
        ASSERT_EQ(runTool(assimp, {"info", path}, &output), 0) << output.toStdString();
        EXPECT_EQ(assimpCount(output, "Faces"), 2) << output.toStdString();
        const int vertices = assimpCount(output, "Vertices");
        EXPECT_TRUE(vertices == 4 || vertices == 6) << output.toStdString();
    }
}

} // namespace
