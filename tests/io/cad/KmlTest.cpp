#include "io/cad/KMLLoadSaveFormat.h"

#include "model/cad/HolmvarenGeometryData.h"
#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace korvenda::test;

namespace {

using Data = HolmvarenGeometryData;
const Eigen::Vector3d kAnchor(500000, 5000000, 300);

std::shared_ptr<Data> drawing()
{
    auto data = std::make_shared<Data>();
    data->name = "site";
    Data::Layer layer("roads");
    layer.visible = true;
    layer.line_weight = 2.9f;
    const int id = data->addLayer(layer, false);
    Data::Layer other("empty");
    other.visible = true;
    data->addLayer(other, false);
    Data::Line line;
    line.layer_id = id;
    line.closed = true;
    line.color = qRgb(0x12, 0x34, 0x56);
    for (const QVector3D &p : {QVector3D(0, 0, 0), QVector3D(100, 0, 0), QVector3D(100, 100, 10)})
        line.vertices.append(Data::Vertex(p));
    data->addLine(line, kAnchor);
    Data::Circle circle;
    circle.layer_id = id;
    circle.radius = 1;
    data->addCircle(circle, kAnchor);
    Data::Point point;
    point.layer_id = id;
    point.name = "P1";
    point.code = "TREE";
    data->addPoint(point, kAnchor);
    return data;
}

LoadSaveResult save(const KMLLoadSaveFormat<Data> &format, const Data &data, const QString &path)
{
    LoadSaveOptions options;
    options.fileName = path;
    return format.save(options, data);
}

// The WGS 84 longitude, latitude and height of UTM 33 N points by cs2cs.
QStringList cs2cs(const QString &tool, const QString &points)
{
    TempDir dir;
    writeFile(dir.filePath("in.txt"), points.toUtf8());
    QByteArray output;
    QProcess process;
    process.setStandardInputFile(dir.filePath("in.txt"));
    process.start(tool, {"-f", "%.12f", "EPSG:32633", "EPSG:4979"});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(Kml, FoldersPlacemarksAndKnownAnswers)
{
    const HolmvarenCRS utm = HolmvarenCRS::fromAuthorityCode("EPSG", "32633");
    if (!utm.isValid() || !_local_kmlSaveCreateCrsConverter(utm))
        GTEST_SKIP() << "no PROJ database with EPSG:32633 to EPSG:4979";
    TempDir dir;
    const QString path = dir.filePath("site.kml");
    KMLLoadSaveFormat<Data> format;
    format.crs = utm;
    const auto data = drawing();
    ASSERT_EQ(save(format, *data, path).code, 1);
    const QString kml = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(kml.contains("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"));
    EXPECT_TRUE(kml.contains("<description>Geometry data created with Korvenda v4.2.1</description>"));
    EXPECT_EQ(kml.count("<Folder>"), data->layers.size());
    EXPECT_TRUE(kml.contains("<name>empty</name>\n        </Folder>")) << kml.toStdString();
    EXPECT_TRUE(kml.contains("<color>ff563412</color>"));
    EXPECT_TRUE(kml.contains("<width>2</width>"));
    EXPECT_TRUE(kml.contains("<tessellate>0</tessellate>"));
    EXPECT_EQ(kml.count("<Placemark>"), 3);

    const QRegularExpression coordinates("<coordinates>([^<]*)</coordinates>");
    QStringList lists;
    for (auto it = coordinates.globalMatch(kml); it.hasNext();)
        lists << it.next().captured(1);
    ASSERT_EQ(lists.size(), 3);
    const QStringList line = lists[0].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(line.size(), 4) << "closed: the first vertex once more";
    EXPECT_EQ(line[0], line[3]);
    const QStringList circle = lists[1].split(' ', Qt::SkipEmptyParts);
    EXPECT_EQ(circle.size(), 72);
    // The ring closes up to the single-precision angle of the last step.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(circle.first().split(',')[i].toDouble(), circle.last().split(',')[i].toDouble(), 1e-9);

    const QString tool = findTool("cs2cs");
    if (tool.isEmpty())
        GTEST_SKIP() << "peer tool missing: cs2cs";
    const QStringList expected = cs2cs(tool, "500000 5000000 300\n500100 5000100 310\n");
    ASSERT_EQ(expected.size(), 2);
    const QStringList ours = {line[0], line[2]};
    for (int i = 0; i < 2; ++i) {
        const QStringList peer = expected[i].split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        const QStringList mine = ours[i].split(',');
        ASSERT_GE(peer.size(), 3);
        ASSERT_EQ(mine.size(), 3);
        EXPECT_NEAR(mine[0].toDouble(), peer[1].toDouble(), 1e-9) << "longitude";
        EXPECT_NEAR(mine[1].toDouble(), peer[0].toDouble(), 1e-9) << "latitude";
        EXPECT_NEAR(mine[2].toDouble(), peer[2].toDouble(), 1e-6) << "height";
    }
}

TEST(Kml, FailuresAndEmptySelection)
{
    TempDir dir;
    const QString path = dir.filePath("site.kml");
    KMLLoadSaveFormat<Data> format;
    const LoadSaveResult noCrs = save(format, *drawing(), path);
    ASSERT_EQ(noCrs.code & 4, 4);
    EXPECT_TRUE(noCrs.messages.join(" ").contains("KML/KMZ"));
    EXPECT_FALSE(QFile::exists(path));
    std::shared_ptr<Data> target;
    LoadSaveOptions options;
    options.fileName = path;
    EXPECT_EQ(format.load(options, target).messages, QStringList{"Error at loading file - unknown format"});

    format.crs = HolmvarenCRS::fromAuthorityCode("EPSG", "32633");
    if (!format.crs.isValid() || !_local_kmlSaveCreateCrsConverter(format.crs))
        GTEST_SKIP() << "no PROJ database with EPSG:32633 to EPSG:4979";
    format.layers = std::set<int>{};
    format.tessellate = true;
    ASSERT_EQ(save(format, *drawing(), path).code, 1);
    const QString kml = QString::fromUtf8(readFile(path));
    EXPECT_EQ(kml.count("<Folder>"), 0);
    EXPECT_TRUE(kml.contains("<name>site</name>"));
}
