#include "crs/CsHandler.h"
#include "io/cad/GeometryDataFiles.h"
#include "js/ScriptProgress.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "tests/js/ScriptRunner.h"

#include <QFile>

#include <gtest/gtest.h>

using korvenda::test::quoted;
using korvenda::test::ScriptRunner;

namespace {

// A drawing far from the origin: a closed square and a closed two-vertex
// line on its default layer, and one surveyed point.
HolmvarenGeometryData::Ptr siteDrawing()
{
    auto data = std::make_shared<HolmvarenGeometryData>();
    data->origin = Eigen::Vector3d(2600000, 1200000, 400);
    HolmvarenGeometryData::Line square(*data);
    for (const QVector3D &p : {QVector3D(0, 0, 1), QVector3D(10, 0, 1), QVector3D(10, 10, 2), QVector3D(0, 10, 2)})
        square.vertices.append(HolmvarenGeometryData::Vertex(p));
    square.closed = true;
    data->lines.append(square);
    HolmvarenGeometryData::Line stub(*data);
    stub.vertices = {HolmvarenGeometryData::Vertex({0, 0, 0}), HolmvarenGeometryData::Vertex({1, 1, 0})};
    stub.closed = true;
    data->lines.append(stub);
    HolmvarenGeometryData::Point point(*data);
    point.location = QVector3D(5, 5, 0);
    data->points.append(point);
    return data;
}

void writeDrawing(const HolmvarenGeometryData &data, const QString &path)
{
    Holmvaren::js::ScriptProgress progress;
    writeGeometryDataFile(geometryDataFormatForFile(path), data, path, &progress.proxy, CsHandler::defaultHandler());
}

} // namespace

// A drawing gives its closed outlines in absolute coordinates, whose
// vertices outlive a garbage collection; a points file gives none, a file
// type without outlines null.
TEST(ScriptInputOutput, ImportsClosedOutlinesOfTheDrawingFormats)
{
    korvenda::test::TempDir dir;
    const HolmvarenGeometryData::Ptr drawing = siteDrawing();
    writeDrawing(*drawing, dir.filePath("site.dxf"));
    writeDrawing(*drawing, dir.filePath("site.txt"));
    ASSERT_TRUE(QFile::copy(dir.filePath("site.dxf"), dir.filePath("noSuffix")));

    ScriptRunner runner;
    ASSERT_TRUE(runner.run(QStringLiteral("var dxf = io.importPolygons(%1), txt = io.importPolygons(%2),"
                                          "    bare = io.importPolygons(%3);")
                               .arg(quoted(dir.filePath("site.dxf")), quoted(dir.filePath("site.txt")),
                                    quoted(dir.filePath("noSuffix")))));
    runner.engine().scriptEngine().collectGarbage();
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "console.log(dxf.length, dxf[0].vertices.map(function (v) { return v.x + ',' + v.y }).join(' '));"
                  "console.log(JSON.stringify(txt), bare);")),
              (QStringList{"1 2600000,1200000 2600010,1200000 2600010,1200010 2600000,1200010", "[] null"}));
}
