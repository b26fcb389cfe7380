#include "io/cad/KMLLoadSaveFormat.h"

#include "camera/UncompressedImageContainer.h"
#include "model/HolmvarenDOF.h"
#include "tests/common/TestHelpers.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace korvenda::test;

namespace {

using Subimage = HolmvarenDOF::Subimage;

// tiles tiles of 20 x 10 pixels in a row, 0.5 m pixels, north-up near (500000, 5000000) in UTM 33 N.
HolmvarenDOF::Ptr orthophoto(int tiles)
{
    std::vector<Subimage> list;
    for (int i = 0; i < tiles; ++i) {
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(qRgba(10 * i, 100, 200, 255));
        list.emplace_back(UncompressedImageContainer(image), QPoint(20 * i, 0), nullptr, nullptr);
    }
    OrthophotoWorldInfo info;
    info.scale = {0.5, -0.5};
    info.position = {500000.25, 5000009.75};
    return std::make_shared<HolmvarenDOF>(std::move(list), info, QStringLiteral("site"));
}

LoadSaveResult save(const KMLLoadSaveFormat<HolmvarenDOF> &format, const HolmvarenDOF &dof, const QString &path)
{
    LoadSaveOptions options;
    options.fileName = path;
    return format.save(options, dof);
}

class KmzOrthophotoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.crs = HolmvarenCRS::fromAuthorityCode("EPSG", "32633");
        if (!format.crs.isValid() || !_local_kmlSaveCreateCrsConverter(format.crs))
            GTEST_SKIP() << "no PROJ database with EPSG:32633 to EPSG:4979";
        format.split = false;
    }
    KMLLoadSaveFormat<HolmvarenDOF> format;
    TempDir dir;
};

TEST_F(KmzOrthophotoTest, ArchiveLayoutAsPythonSeesIt)
{
    KORVENDA_PYTHON_OR_SKIP(python, "zipfile");
    const QString path = dir.filePath("site.kmz");
    ASSERT_EQ(save(format, *orthophoto(12), path).code, 1);
    QByteArray out;
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    print(i.filename, i.create_system, i.create_version, hex(i.flag_bits & 0x800), i.compress_type)\n"
        "print(z.testzip())\n");
    ASSERT_EQ(runTool(python, {"-c", script, path}, &out), 0);
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 14);
    const QStringList expectedOrder = {"texture_0.png",  "texture_1.png", "texture_10.png", "texture_11.png",
                                       "texture_2.png",  "texture_3.png", "texture_4.png",  "texture_5.png",
                                       "texture_6.png",  "texture_7.png", "texture_8.png",  "texture_9.png",
                                       "document.kml"};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(lines[i], expectedOrder[i] + " 3 45 0x800 8") << i;
    EXPECT_EQ(lines[13], QStringLiteral("None")); // every CRC checks
}

TEST_F(KmzOrthophotoTest, TexturesOpenInGdalAndCornersAgreeWithCs2cs)
{
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    KORVENDA_TOOL_OR_SKIP(cs2cs, "cs2cs");
    KORVENDA_PYTHON_OR_SKIP(python, "zipfile");
    const QString path = dir.filePath("three.kmz");
    ASSERT_EQ(save(format, *orthophoto(3), path).code, 1);
    QByteArray info;
    ASSERT_EQ(runTool(gdalinfo, {"/vsizip/" + path + "/texture_2.png"}, &info), 0);
    EXPECT_TRUE(info.contains("Size is 20, 10"));

    QByteArray kml;
    ASSERT_EQ(runTool(python, {"-c", "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('document.kml').decode())", path}, &kml), 0);
    const QString text = QString::fromUtf8(kml);
    EXPECT_EQ(text.count("<GroundOverlay>"), 3);
    EXPECT_TRUE(text.contains("<name>site_2</name>"));
    EXPECT_TRUE(text.contains("xmlns:gx=\"http://www.google.com/kml/ext/2.2\""));
    const QRegularExpression quad("<coordinates>([^<]*)</coordinates>");
    auto match = quad.globalMatch(text);
    QStringList quads;
    while (match.hasNext())
        quads << match.next().captured(1);
    ASSERT_EQ(quads.size(), 3);
    // Tile 1: x from 500010 to 500020, y from 5000005 to 5000010 (outer corners); lower-left, lower-right, upper-right, upper-left.
    const QStringList corners = quads[1].split(' ');
    ASSERT_EQ(corners.size(), 4);
    EXPECT_TRUE(corners[0].contains(QRegularExpression("^\\d\\.\\d{17}e\\+01,\\d\\.\\d{17}e\\+01$"))) << corners[0].toStdString();
    TempDir work;
    writeFile(work.filePath("in.txt"), "500010 5000005 0\n500020 5000005 0\n500020 5000010 0\n500010 5000010 0\n");
    QProcess process;
    process.setStandardInputFile(work.filePath("in.txt"));
    process.start(cs2cs, {"-f", "%.12f", "EPSG:32633", "EPSG:4326"});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QStringList expected = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), 4);
    for (int k = 0; k < 4; ++k) {
        const QStringList latLon = expected[k].split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        const QStringList lonLat = corners[k].split(',');
        EXPECT_NEAR(lonLat[0].toDouble(), latLon[1].toDouble(), 1e-9) << k;
        EXPECT_NEAR(lonLat[1].toDouble(), latLon[0].toDouble(), 1e-9) << k;
    }
}

TEST_F(KmzOrthophotoTest, PartsNamesAndPlainKml)
{
    format.split = true;
    format.maxTileSize = 20;
    ASSERT_EQ(save(format, *orthophoto(4), dir.filePath("site.old.kmz")).code, 1);
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("site.old-%1.old.kmz").arg(n)))) << n;
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("site.old.kmz")));

    // ".kml": a KML document, not zip bytes, with its textures beside it.
    format.split = false;
    const QString kml = dir.filePath("plain.kml");
    ASSERT_EQ(save(format, *orthophoto(2), kml).code, 1);
    const QByteArray bytes = readFile(kml);
    EXPECT_TRUE(bytes.startsWith("<?xml"));
    EXPECT_TRUE(bytes.contains("<href>plain_texture_1.png</href>"));
    EXPECT_TRUE(QImage(dir.filePath("plain_texture_1.png")).size() == QSize(20, 10));

    // Nothing to write: success without a file; with split, the image error.
    EXPECT_EQ(save(format, HolmvarenDOF(), dir.filePath("none.kmz")).code, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.kmz")));
    format.split = true;
    EXPECT_EQ(save(format, HolmvarenDOF(), dir.filePath("none.kmz")).messages.join(' '),
              QStringLiteral("Error saving KML/KMZ orthophoto - failed to construct image"));
}

TEST_F(KmzOrthophotoTest, Failures)
{
    KMLLoadSaveFormat<HolmvarenDOF> noCrs;
    EXPECT_EQ(save(noCrs, *orthophoto(1), dir.filePath("x.kmz")).messages.join(' '),
              QStringLiteral("Error saving KML/KMZ orthophoto - no user selected coordinate system"));
    writeFile(dir.filePath("file"), "x");
    EXPECT_EQ(save(format, *orthophoto(1), dir.filePath("file/x.kmz")).messages.join(' '),
              QStringLiteral("Error saving KML/KMZ orthophoto - zipping failed"));
}

} // namespace
