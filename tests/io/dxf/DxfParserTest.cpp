#include "io/dxf/DxfKeywords.h"
#include "io/dxf/DxfParser.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/dxf/DxfTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cmath>

using namespace korvenda::test;

namespace {

// Pairs written one per line ("code", "value", ...) and parsed.
struct Parsed
{
    explicit Parsed(const QStringList &lines) : text(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')), parser(&text)
    {
        ok = parser.parse(nullptr);
    }
    QString text;
    Dxf::Parser parser;
    bool ok = false;
};

QStringList entities(const QStringList &body)
{
    return QStringList{"0", "SECTION", "2", "ENTITIES"} + body + QStringList{"0", "ENDSEC", "0", "EOF"};
}

QStringList layerTable(const QStringList &entries)
{
    return QStringList{"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER"} + entries +
           QStringList{"0", "ENDTAB", "0", "ENDSEC", "0", "EOF"};
}

} // namespace

TEST(DxfParser, EofAloneParsesEmpty)
{
    Parsed p({"0", "EOF"});
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.parser.lines.isEmpty());
    EXPECT_TRUE(p.parser.layers.isEmpty());
}

TEST(DxfParser, StructureFailures)
{
    const QList<QStringList> bad = {
        {},                                                        // empty input
        {"0", "SECTION", "2", "ENTITIES", "0", "ENDSEC"},          // no EOF
        {"0", "SECTION", "0", "EOF"},                              // section without a name
        {"0", "LINE", "0", "EOF"},                                 // entity at file level
        {"0", "SECTION ", "2", "ENTITIES", "0", "ENDSEC", "0", "EOF"}, // "SECTION " is no keyword
        entities({"0", "POLYLINE", "0", "VERTEX"}),                // POLYLINE without SEQEND
        layerTable({"0", "LINE"}),                                 // foreign record in the layer table
        entities({"0", "LINE", "40", "abc"}),                      // text under a real code
        entities({"0", "LINE", "62", "40000"}),                    // 16-bit value out of range
        {"x", "SECTION"},                                          // code line not a number
        {"AutoCAD Binary DXF"},
    };
    for (const QStringList &lines : bad) {
        Parsed p(lines);
        EXPECT_FALSE(p.ok) << lines.join("|").toStdString();
    }
}

TEST(DxfParser, ReadingEndsAtTopLevelEof)
{
    Parsed p(entities({"0", "LINE", "10", "1"}) + QStringList{"0", "LINE", "garbage", "\x01\x02"});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.parser.lines.size(), 1);
}

TEST(DxfParser, RightAlignedCodesCommentsAndUnknownCodes)
{
    Parsed p({"999", "comment", "  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", " 10", " 1.5 ", "1072", "x",
              "999", "c", " 11", "2.5", "  0", "FOOBAR", "  0", "ENDSEC", "  0", "EOF"});
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.parser.lines.size(), 1);
    EXPECT_EQ(p.parser.lines[0].x1, 1.5);
    EXPECT_EQ(p.parser.lines[0].x2, 2.5);
    EXPECT_TRUE(p.parser.unrecognizedKeys.contains(1072));
    EXPECT_TRUE(p.parser.unrecognizedEntities.contains("FOOBAR"));
}

TEST(DxfParser, Escapes)
{
    const struct
    {
        const char *in;
        QString out;
    } cases[] = {
        {"H\\U+00f6he", QString::fromUtf8("Höhe")},
        {"\\u+41 B", "A B"},
        {"\\U+41B", QString(QChar(0x41B))},
        {"a\\\\b", "a\\b"},
        {"\\\\U+0041", "\\U+0041"},
        {"\\P\\U+", "\\P\\U+"},
        {"\\U+00E9", QString::fromUtf8("é")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dxf::decodeEscapes(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(DxfParser, ColoursAndWeights)
{
    Parsed p(entities({"0", "LINE", "62", "-3",                 // switched off: unset
                       "0", "LINE", "62", "256",                // by layer: unset
                       "0", "LINE", "62", "0",                  // black
                       "0", "LINE", "62", "1", "420", "16744448", // true colour wins: (255, 128, 0)
                       "0", "LINE", "370", "-1",
                       "0", "LINE", "370", "211", "62", "20"}));
    ASSERT_TRUE(p.ok);
    const auto &l = p.parser.lines;
    ASSERT_EQ(l.size(), 6);
    EXPECT_FALSE(l[0].color.set);
    EXPECT_FALSE(l[1].color.set);
    EXPECT_TRUE(l[2].color.set);
    EXPECT_EQ(l[2].color.red + l[2].color.green + l[2].color.blue, 0);
    EXPECT_EQ(l[3].color.red, 255);
    EXPECT_EQ(l[3].color.green, 128);
    EXPECT_EQ(l[3].color.blue, 0);
    EXPECT_TRUE(std::isnan(l[4].lineWeight));
    EXPECT_DOUBLE_EQ(l[5].lineWeight, 10.0);
    EXPECT_EQ(l[5].color.red, 255);
    EXPECT_EQ(l[5].color.green, 63);
    EXPECT_EQ(l[5].color.blue, 0);
}

TEST(DxfParser, LayersKeepColourWhenSwitchedOff)
{
    Parsed p(layerTable({"0", "LAYER", "2", "hidden", "62", "-3", "70", "4", "370", "25",
                         "0", "LAYER", "2", "plain"}));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.parser.layers.size(), 2);
    const Dxf::LayerRecord &hidden = p.parser.layers[0];
    EXPECT_FALSE(hidden.visible);
    EXPECT_TRUE(hidden.locked);
    EXPECT_EQ(hidden.color.green, 255);
    EXPECT_EQ(hidden.color.red, 0);
    EXPECT_NEAR(hidden.lineWeight, 1.185, 1e-3);
    EXPECT_TRUE(p.parser.layers[1].visible);
    EXPECT_FALSE(p.parser.layers[1].color.set);
}

TEST(DxfParser, EntityDefaultsAndVertexRules)
{
    Parsed p(entities({"0", "ARC", "40", "2",
                       "0", "CIRCLE",
                       "0", "TEXT", "1", "t",
                       "0", "LWPOLYLINE", "70", "1", "10", "1", "20", "2", "10", "3", "20", "4", "10", "5",
                       "0", "VERTEX", "10", "9",                         // outside a POLYLINE: passed over
                       "0", "POLYLINE", "30", "7", "0", "VERTEX", "10", "1", "70", "128",
                       "0", "POLYLINE", "0", "VERTEX", "10", "2",       // nested: joins the first
                       "0", "SEQEND",
                       "0", "INSERT", "0", "ATTRIB", "1", "a", "0", "SEQEND"}));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.parser.arcs.size(), 1);
    EXPECT_EQ(p.parser.arcs[0].startAngle, 0);
    EXPECT_EQ(p.parser.arcs[0].endAngle, 360);
    EXPECT_EQ(p.parser.arcs[0].radius, 2);
    ASSERT_EQ(p.parser.circles.size(), 1);
    EXPECT_EQ(p.parser.circles[0].extrusionZ, 1);
    ASSERT_EQ(p.parser.texts.size(), 1);
    EXPECT_EQ(p.parser.texts[0].height, 1);
    EXPECT_TRUE(std::isnan(p.parser.texts[0].alignX));
    ASSERT_EQ(p.parser.lwPolylines.size(), 1);
    const auto &lw = p.parser.lwPolylines[0];
    EXPECT_TRUE(lw.closed);
    ASSERT_EQ(lw.vertices.size(), 2);
    EXPECT_EQ(lw.vertices[0].x, 1);
    EXPECT_EQ(lw.vertices[0].y, 2);
    EXPECT_EQ(lw.vertices[1].x, 3);
    ASSERT_EQ(p.parser.polylines.size(), 1);
    EXPECT_EQ(p.parser.polylines[0].elevation, 7);
    ASSERT_EQ(p.parser.polylines[0].vertices.size(), 2);
    EXPECT_EQ(p.parser.polylines[0].vertices[1].x, 2);
}

TEST(DxfParser, PaletteKnownEntries)
{
    const auto &pal = Dxf::palette();
    const int expected[][4] = {{1, 255, 0, 0},     {7, 255, 255, 255}, {8, 65, 65, 65},   {11, 255, 170, 170},
                               {13, 189, 126, 126}, {15, 129, 86, 86},  {19, 79, 53, 53},  {20, 255, 63, 0},
                               {21, 255, 191, 170}, {250, 51, 51, 51},  {255, 255, 255, 255}};
    for (const auto &e : expected) {
        EXPECT_EQ(pal[e[0]].red, e[1]) << e[0];
        EXPECT_EQ(pal[e[0]].green, e[2]) << e[0];
        EXPECT_EQ(pal[e[0]].blue, e[3]) << e[0];
    }
    EXPECT_EQ(Dxf::keywordOf("LAYER"), 9);
    EXPECT_EQ(Dxf::keywordOf("EOF"), 109);
    EXPECT_EQ(Dxf::keywordOf("layer"), 0);
}

// ---- Real drawings of other programs --------------------------------------

namespace {

// LINE POLYLINE LWPOLYLINE CIRCLE ARC TEXT POINT of a parsed drawing.
QString countsOf(const Dxf::Parser &p)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(p.lines.size())
        .arg(p.polylines.size())
        .arg(p.lwPolylines.size())
        .arg(p.circles.size())
        .arg(p.arcs.size())
        .arg(p.texts.size())
        .arg(p.points.size());
}

QStringList asciiDrawings(const QString &root)
{
    QStringList files;
    for (const QString &folder : {QString("examples_dxf"), QString("integration_tests/data")})
        for (const QFileInfo &info : QDir(root + "/" + folder).entryInfoList({"*.dxf"}, QDir::Files, QDir::Name))
            if (info.fileName() != "bin_dxf_r12.dxf")
                files << info.absoluteFilePath();
    return files;
}

} // namespace

TEST(DxfRealFiles, KnownCounts)
{
    KORVENDA_SHARED_DATA_OR_SKIP(root, "cad/dxf");
    const struct
    {
        const char *file;
        const char *counts;
    } known[] = {
        {"integration_tests/data/AC1003_LINE_Example.dxf", "13 0 0 0 9 0 0"},
        {"integration_tests/data/small_r13.dxf", "0 16 0 0 0 0 0"},
        {"examples_dxf/text.dxf", "47 0 78 0 0 62 0"},
        {"integration_tests/data/R12_with_trash_beyond_EOF.dxf", "0 0 0 1 0 0 0"},
    };
    for (const auto &k : known) {
        ParsedDrawing p(root + "/" + k.file);
        ASSERT_TRUE(p.ok) << k.file;
        EXPECT_EQ(countsOf(p.parser).toStdString(), k.counts) << k.file;
    }
    ParsedDrawing binary(root + "/integration_tests/data/bin_dxf_r12.dxf");
    EXPECT_FALSE(binary.ok);
}

TEST(DxfRealFiles, CountsMatchEzdxf)
{
    KORVENDA_SHARED_DATA_OR_SKIP(root, "cad/dxf");
    KORVENDA_PYTHON_OR_SKIP(python, "ezdxf");
    const QString script = R"(
import sys
from ezdxf import recover
kinds = ["LINE", "POLYLINE", "LWPOLYLINE", "CIRCLE", "ARC", "TEXT", "POINT"]
for path in sys.argv[1:]:
    doc, auditor = recover.readfile(path)
    counts = dict.fromkeys(kinds, 0)
    for layout in (doc.modelspace(), doc.layouts.active_layout()):
        for e in layout:
            if e.dxftype() in counts:
                counts[e.dxftype()] += 1
    print(" ".join(str(counts[k]) for k in kinds))
)";
    const QStringList files = asciiDrawings(root);
    QByteArray output;
    ASSERT_EQ(runTool(python, QStringList{"-c", script} + files, &output), 0);
    const QStringList expected = QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        ParsedDrawing p(files[i]);
        ASSERT_TRUE(p.ok) << files[i].toStdString();
        EXPECT_EQ(countsOf(p.parser), expected[i]) << files[i].toStdString();
    }
}

TEST(DxfRealFiles, UnicodeLayerNamesKept)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "cad/dxf/integration_tests/data/dxf_unicode.dxf");
    ParsedDrawing p(path);
    ASSERT_TRUE(p.ok);
    const QStringList names = layerNames(p.parser);
    EXPECT_TRUE(names.contains(QString::fromUtf8("Tschüss mit ü"))) << names.join(",").toStdString();
}
