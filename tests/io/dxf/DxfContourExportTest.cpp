#include "io/dxf/DxfContourExport.h"
#include "io/dxf/DxfParser.h"

#include "crs/CsHandler.h"
#include "tests/common/TestHelpers.h"
#include "tests/io/dxf/DxfTestSupport.h"

#include <QFile>

using namespace korvenda::test;

namespace {

std::vector<HolmvarenContourLines::Ptr> sampleContours()
{
    HolmvarenContourLines::LineMap lines;
    using P = HolmvarenContourLines::Point;
    lines[-5].append(HolmvarenContourLines::Polyline{P(0, 0, -5), P(1, 3, -5), P(2, 3, -5)});
    lines[3].append(HolmvarenContourLines::Polyline{P(10, 10, 3)});
    lines[3].append(HolmvarenContourLines::Polyline());
    return {std::make_shared<HolmvarenContourLines>(lines, 1.0, Eigen::Vector3d(1000, 2000, 100))};
}

} // namespace

TEST(DxfContourExport, LevelsLayersElevationsAndLabels)
{
    TempDir dir;
    for (const bool threeD : {true, false}) {
        const QString path = dir.filePath("contours.dxf");
        ASSERT_TRUE(exportContourLinesDxf(sampleContours(), path, CsHandler::defaultHandler(), threeD));
        ParsedDrawing drawing(path);
        ASSERT_TRUE(drawing.ok);
        const Dxf::Parser &parser = drawing.parser;
        ASSERT_EQ(parser.polylines.size(), 2) << "the empty polyline is skipped";
        EXPECT_EQ(parser.polylines[0].layer, "contours1") << "level -5 is an index contour";
        EXPECT_EQ(parser.polylines[1].layer, "contours2");
        EXPECT_EQ(parser.polylines[0].elevation, threeD ? -5.0 : 0.0);
        EXPECT_EQ(parser.polylines[1].elevation, threeD ? 3.0 : 0.0);
        ASSERT_EQ(parser.polylines[0].vertices.size(), 3);
        EXPECT_EQ(parser.polylines[0].vertices[1].x, 1001);
        EXPECT_EQ(parser.polylines[0].vertices[1].y, 2003);
        ASSERT_EQ(parser.texts.size(), 2);
        EXPECT_EQ(parser.texts[0].layer, "text2");
        EXPECT_EQ(parser.texts[0].text, "95.00");
        EXPECT_EQ(parser.texts[0].x, 1001) << "the first of the northernmost vertices";
        EXPECT_EQ(parser.texts[0].z, threeD ? 95.0 : 0.0);
        EXPECT_EQ(parser.texts[1].layer, "text1");
        EXPECT_EQ(parser.texts[1].text, "103.00");
    }
    EXPECT_FALSE(exportContourLinesDxf(sampleContours(), dir.filePath("no/such/c.dxf"), CsHandler::defaultHandler(),
                                       true));
}

TEST(DxfContourExport, EzdxfAuditsAndOgrReads)
{
    KORVENDA_PYTHON_OR_SKIP(python, "ezdxf");
    TempDir dir;
    const QString path = dir.filePath("contours.dxf");
    ASSERT_TRUE(exportContourLinesDxf(sampleContours(), path, CsHandler::defaultHandler(), true));
    const QString script = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
print(len(doc.audit().errors), len(msp.query("POLYLINE")), len(msp.query("TEXT")))
)";
    QByteArray output, errors;
    ASSERT_EQ(runTool(python, {"-c", script, path}, &output, &errors), 0) << errors.toStdString();
    EXPECT_EQ(output, "0 2 2\n");
    const QString ogrinfo = findTool("ogrinfo");
    if (ogrinfo.isEmpty())
        GTEST_SKIP() << "peer tool missing: ogrinfo";
    QByteArray ogr;
    ASSERT_EQ(runTool(ogrinfo, {"-ro", "-al", "-q", path}, &ogr), 0);
    EXPECT_TRUE(QString::fromUtf8(ogr).contains("LINESTRING (1000 2000,1001 2003,1002 2003)"))
        << ogr.toStdString();
}
