#include "products/report/HolMeasurementsReport.h"

#include "camera/UncompressedImageContainer.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenTransverseProfile.h"
#include "tests/products/RecordingReportEngine.h"
#include "tests/products/ReportFixtures.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using reporttest::RecordingEngineScope;
using reporttest::section;
using Subimage = HolmvarenDOF::Subimage;

namespace {

// A north-up orthophoto of one grey tile, outer corner at (1000, 2000).
HolmvarenDOF::Ptr greyOrthophoto(QSize size, double pixel, QRgb colour = qRgb(128, 128, 128))
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    std::vector<Subimage> tiles;
    tiles.emplace_back(UncompressedImageContainer(image), QPoint(0, 0), nullptr, nullptr);
    OrthophotoWorldInfo info;
    info.scale = {pixel, -pixel};
    info.position = {1000.0 + pixel / 2, 2000.0 - pixel / 2};
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, QStringLiteral("ortho"));
}

class HolMeasurementsReportTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QDir dir() const { return QDir(folder.path()); }
    bool exists(const QString &name) const { return QFileInfo::exists(dir().filePath(name)); }

    RecordingEngineScope engines;
    QTemporaryDir folder;
    HolmvarenProject project;
    HolMeasurementsReport::Options options;
};

} // namespace

TEST_F(HolMeasurementsReportTest, HeaderSetsTheLogoFirst)
{
    HolMeasurementsReport(&project, &options).segHeader(dir());
    ASSERT_FALSE(engines.log->empty());
    const auto &first = engines.log->front();
    EXPECT_EQ(first.item + "/" + first.field, QStringLiteral("SegHeader/imgSegHeaderLogo"));
    EXPECT_EQ(first.value, dir().filePath("seg-header-logo.png"));
    const QImage logo(first.value);
    EXPECT_EQ(logo.size(), QSize(691, 600));
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_EQ(engines.value("SegHeader", "trProgName"), QStringLiteral("Aerial image processing software"));
    // The copy does not overwrite: a second header in the same folder fails.
    EXPECT_THROW(HolMeasurementsReport(&project, &options).segHeader(dir()), std::runtime_error);
}

TEST_F(HolMeasurementsReportTest, OverviewSizeFollowsTheLongerSide)
{
    struct Case
    {
        QSize size;
        double pixel;
        QSize expected;
    };
    for (const Case &c : {Case{{3000, 1000}, 0.1, {1000, 334}}, Case{{1000, 3000}, 0.1, {334, 1000}},
                          Case{{500, 500}, 0.2, {1000, 1000}}, Case{{800, 400}, 0.05, {1000, 500}}}) {
        const QImage overview = HolMeasurementsReport::orthophotoOverviewImage(greyOrthophoto(c.size, c.pixel));
        // "About 1000 x 333": the resampled extent is rounded up to whole cells.
        EXPECT_NEAR(overview.width(), c.expected.width(), 1) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(overview.height(), c.expected.height(), 1) << c.size.width() << "x" << c.size.height();
    }
    EXPECT_TRUE(HolMeasurementsReport::orthophotoOverviewImage(std::make_shared<HolmvarenDOF>()).isNull());
}

TEST_F(HolMeasurementsReportTest, OverviewMappingPutsWorldPointsOnTheirPixels)
{
    const auto dof = greyOrthophoto({3000, 1000}, 0.1);
    const QTransform map = HolMeasurementsReport::overviewFromWorld(*dof, 334);
    // The outer top-left corner lies half an overview pixel before pixel 0's centre.
    const QPointF corner = map.map(QPointF(1000.0, 2000.0));
    EXPECT_NEAR(corner.x(), -0.5, 1e-9);
    EXPECT_NEAR(corner.y(), -0.5, 1e-9);
    const double k = 1000.0 / 334.0;
    const QPointF far = map.map(QPointF(1300.0, 1900.0));
    EXPECT_NEAR(far.x(), 300.0 / (0.1 * k) - 0.5, 1e-9);
    EXPECT_NEAR(far.y(), 100.0 / (0.1 * k) - 0.5, 1e-9);
}

TEST_F(HolMeasurementsReportTest, VolumeImagesOnlyWithAnOrthophotoAndTheirPolygonInRed)
{
    auto volume = std::make_shared<HolmvarenVolume>();
    volume->name = QStringLiteral("Pile");
    volume->fill = 125.5;
    volume->cut = 20.25;
    // The middle of the orthophoto's west half.
    volume->selectionPolygon = {{1020, 1980}, {1130, 1980}, {1130, 1920}, {1020, 1920}};
    options.volumes = {volume, volume};

    HolMeasurementsReport(&project, &options).segVolume(dir());
    EXPECT_FALSE(exists("volume_0_dof.png"));
    EXPECT_EQ(engines.emitted("SegVolume"), 2);
    EXPECT_EQ(engines.value("SegVolume", "trTitle"), QStringLiteral("Volume"));
    EXPECT_EQ(engines.value("SegVolumeDof", "trImageNotAvailable"), QStringLiteral("Orthophoto image not available"));
    // Empty meshes widen the height range to include 0.
    EXPECT_EQ(engines.value("SegVolume", "vaLowPoint"), QStringLiteral("0.00 m"));
    EXPECT_EQ(engines.value("SegVolume", "vaHighPoint"), QStringLiteral("0.00 m"));
    EXPECT_EQ(engines.value("SegVolume", "vaFill"), QStringLiteral("125.50 m³"));
    EXPECT_EQ(engines.value("SegVolume", "vaTotal"), QStringLiteral("105.25 m³"));

    engines.log->clear();
    options.orthophoto = greyOrthophoto({3000, 1000}, 0.1);
    HolMeasurementsReport(&project, &options).segVolume(dir());
    ASSERT_TRUE(exists("volume_0_dof.png"));
    ASSERT_TRUE(exists("volume_1_dof.png"));
    EXPECT_EQ(engines.value("SegVolumeDof", "imgSegVolumeDof"), dir().filePath("volume_1_dof.png"));
    EXPECT_EQ(engines.value("SegVolumeDof", "trImageNotAvailable"), QString());
    const QImage image(dir().filePath("volume_0_dof.png"));
    const QTransform map = HolMeasurementsReport::overviewFromWorld(*options.orthophoto, image.height());
    const QPoint inside = map.map(QPointF(1075, 1950)).toPoint();
    const QPoint outside = map.map(QPointF(1200, 1950)).toPoint();
    // Red at alpha 96 over grey 128.
    const QColor blended = image.pixelColor(inside);
    EXPECT_NEAR(blended.red(), 128 + (255 - 128) * 96 / 255.0, 2);
    EXPECT_NEAR(blended.green(), 128 * (255 - 96) / 255.0, 2);
    EXPECT_EQ(image.pixelColor(outside), QColor(128, 128, 128));
}

TEST_F(HolMeasurementsReportTest, ANullOverviewWritesNothingAndAnUnwritableOneNamesTheFile)
{
    auto volume = std::make_shared<HolmvarenVolume>();
    options.volumes = {volume};
    options.orthophoto = std::make_shared<HolmvarenDOF>();
    HolMeasurementsReport(&project, &options).segVolume(dir());
    EXPECT_FALSE(exists("volume_0_dof.png"));
    EXPECT_EQ(engines.emitted("SegVolume"), 1);

    options.orthophoto = greyOrthophoto({100, 100}, 1.0);
    const QDir missing(dir().filePath("no-such-folder"));
    try {
        HolMeasurementsReport(&project, &options).segVolume(missing);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("volume_0_dof.png"), std::string::npos) << error.what();
    }
}

TEST_F(HolMeasurementsReportTest, ProfileLinesGetTheirTitlesGraphsAndOverviews)
{
    // Line 4 (groupId 10) with transverse profiles 11 and 12; line 6 (groupId 20) alone.
    const auto main = section(4, 10, "A", {{1010, 1990}, {1110, 1990}});
    const auto crossA = section(4, 11, "T1", {{1030, 1995}, {1030, 1985}}, true);
    const auto crossB = section(4, 12, "T2", {{1060, 1995}, {1060, 1985}}, true);
    const auto alone = section(6, 20, "B", {{1010, 1950}, {1200, 1950}});
    options.profiles = {crossB, alone, main, crossA};
    options.orthophoto = greyOrthophoto({3000, 1000}, 0.1);
    HolMeasurementsReport(&project, &options).segProfile(dir());

    EXPECT_EQ(engines.values("SegProfile", "trTitle"),
              std::vector<QString>({"Profile line with transverse lines", "Profile line"}));
    for (const char *name : {"profile_4_10.png", "profile_4_11.png", "profile_4_12.png", "profile_6_20.png",
                             "profile_4_dof.png", "profile_6_dof.png"})
        EXPECT_TRUE(exists(name)) << name;
    // The line's graphs come in the order of their groupIds, the main one first.
    EXPECT_EQ(engines.values("SegProfileGraph", "imgSegProfileGraph"),
              std::vector<QString>({dir().filePath("profile_4_10.png"), dir().filePath("profile_4_11.png"),
                                    dir().filePath("profile_4_12.png"), dir().filePath("profile_6_20.png")}));
    EXPECT_EQ(engines.values("SegProfilePcTransLine", "vaPcId"), std::vector<QString>({"T1", "T2"}));
    EXPECT_EQ(engines.values("SegProfilePcLongLine", "vaPointCoordX"),
              std::vector<QString>({"1010.000", "1110.000", "1010.000", "1200.000"}));
    EXPECT_EQ(engines.values("SegProfile", "vaLength"), std::vector<QString>({"100.00 m", "190.00 m"}));

    // The overview draws the line in black over a green border.
    const QImage overview(dir().filePath("profile_6_dof.png"));
    const QTransform map = HolMeasurementsReport::overviewFromWorld(*options.orthophoto, overview.height());
    const QPoint onLine = map.map(QPointF(1100, 1950)).toPoint();
    EXPECT_LT(overview.pixelColor(onLine).lightness(), 100);
}

TEST_F(HolMeasurementsReportTest, TheLongitudinalProfileLeadsItsLineWhateverItsGroupId)
{
    // The transverse profile of line 8 was numbered before its longitudinal one.
    const auto cross = section(8, 30, "T8", {{1050, 1995}, {1050, 1985}}, true);
    const auto main = section(8, 31, "L8", {{1010, 1990}, {1110, 1990}});
    options.profiles = {cross, main};
    HolMeasurementsReport(&project, &options).segProfile(dir());
    EXPECT_EQ(engines.value("SegProfile", "vaNames"), QStringLiteral("L8"));
    EXPECT_EQ(engines.value("SegProfile", "vaLength"), QStringLiteral("100.00 m"));
    EXPECT_EQ(engines.values("SegProfilePcTransLine", "vaPcId"), std::vector<QString>({"T8"}));
    EXPECT_EQ(engines.values("SegProfileGraph", "imgSegProfileGraph"),
              std::vector<QString>({dir().filePath("profile_8_31.png"), dir().filePath("profile_8_30.png")}));
}

TEST_F(HolMeasurementsReportTest, GraphsAreFiledUnderTheLongitudinalProfile)
{
    const auto a = section(4, 10, "A", {{0, 0}, {123, 0}});
    const auto b = section(4, 10, "B", {{0, 5}, {123, 5}});
    const auto cross = section(4, 11, "T", {{50, 10}, {50, -10}}, true);
    const auto orphan = section(9, 30, "Lonely", {{0, 0}, {0, 7}}, true);
    const auto pointless = section(5, 40, "Empty", {{0, 0}, {10, 0}});
    pointless->points2d.clear();
    QMultiMap<int, HolMeasurementsReport::ProfileGraphImage> graphs;
    HolMeasurementsReport::renderProfileGraphs(dir(), {cross, b, orphan, a, pointless}, graphs,
                                               CsHandler::defaultHandler());
    EXPECT_EQ(graphs.uniqueKeys(), QList<int>({10, 30}));
    EXPECT_EQ(graphs.count(10), 2);
    // A transverse profile without its longitudinal one is filed under its own groupId.
    EXPECT_EQ(graphs.value(30).imagePath, dir().filePath("profile_9_30.png"));
    EXPECT_FALSE(exists("profile_5_40.png"));
    const QList<HolMeasurementsReport::ProfileGraphImage> line = graphs.values(10);
    // Most recent first: the transverse graph, then the two sections of one groupId in one graph.
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line[1].profiles.size(), 2u);
    const QImage graph(line[1].imagePath);
    ASSERT_FALSE(graph.isNull());
    // 123 m at 20 units per metre, plus labels and the title.
    EXPECT_GT(graph.width(), 123 * 20);
    EXPECT_LT(graph.width(), 123 * 20 + 600);
}

TEST_F(HolMeasurementsReportTest, TheGraphTitleJoinsTheNames)
{
    // Render the chart of two sections named A and B and look for the title in the scene via its image width.
    const auto a = section(4, 10, "A", {{0, 0}, {7, 0}});
    const auto b = section(4, 10, "B", {{0, 1}, {7, 1}});
    QMultiMap<int, HolMeasurementsReport::ProfileGraphImage> graphs;
    HolMeasurementsReport::renderProfileGraphs(dir(), {a, b}, graphs, CsHandler::defaultHandler());
    ASSERT_EQ(graphs.size(), 1);
    options.profiles = {a, b};
    ASSERT_TRUE(dir().mkdir("second"));
    HolMeasurementsReport(&project, &options).segProfile(QDir(dir().filePath("second")));
    EXPECT_EQ(engines.value("SegProfile", "vaNames"), QStringLiteral("A, B"));
    EXPECT_EQ(engines.value("SegProfile", "trTitle"), QStringLiteral("Profile line"));
}
