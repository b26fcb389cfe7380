#include "io/dxf/DxfProfileExport.h"

#include "model/HolmvarenTransverseProfile.h"
#include "tests/io/dxf/DxfTestSupport.h"
#include "tests/io/formats/FormatTestSupport.h"

using namespace korvenda::test;

namespace {

HolmvarenProfile::Ptr profileNamed(const QString &name, bool rendered)
{
    auto profile = std::make_shared<HolmvarenProfile>();
    profile->name = name;
    profile->rendered = rendered;
    profile->origin = Eigen::Vector3d(1000, 2000, 100);
    profile->line2d = {QPointF(0, 101), QPointF(10, 103)};
    profile->line3d = {Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(10, 0, 3)};
    profile->points3d = makeCloud<HolmvarenPointCloud>({1000, 2000, 100}, {pointAt(5, 0, 2)});
    return profile;
}

ProfileSheetLayout layout()
{
    ProfileSheetLayout l;
    l.groupStart = {Eigen::Vector2d(0, 0), Eigen::Vector2d(0, 0)};
    l.minimumHeight = 100;
    l.maximumHeight = 104;
    l.groupLength = {10, 10};
    l.stationStep = {5, 5};
    l.heightStep = 2;
    return l;
}

} // namespace

TEST(DxfProfileExport, SheetBandsLinesAndPoints)
{
    TempDir dir;
    const QString path = dir.filePath("profiles.dxf");
    ProfileGroups groups;
    groups[0.0f] = {profileNamed("hidden", false)};
    groups[1.0f] = {profileNamed("road", true)};
    ASSERT_TRUE(exportProfilesDxf(groups, path, layout(), CsHandler::defaultHandler()));
    ParsedDrawing drawing(path);
    ASSERT_TRUE(drawing.ok);
    const Dxf::Parser &p = drawing.parser;

    QStringList texts;
    for (const auto &t : p.texts)
        texts << t.text;
    // Station labels 0 and 5, height labels 100 to 104, the title.
    EXPECT_EQ(texts, (QStringList{"0.00", "5.00", "100.00", "102.00", "104.00", "road"}));
    // The hidden group takes no band: the drawn one sits at band 0.
    EXPECT_EQ(p.texts.last().y, 106.0);
    ASSERT_EQ(p.polylines.size(), 2);
    EXPECT_EQ(p.polylines[0].layer, "KRV_road");
    EXPECT_EQ(p.polylines[0].vertices[1].y, 103.0);
    EXPECT_EQ(p.polylines[0].vertices[1].z, 0.0);
    EXPECT_EQ(p.polylines[1].vertices[1].x, 1010.0) << "the 3-D line in map coordinates";
    EXPECT_EQ(p.polylines[1].vertices[1].z, 103.0);
    int pointMarkers = 0;
    for (const auto &c : p.circles)
        if (c.layer == "KRV_road_points") {
            ++pointMarkers;
            EXPECT_EQ(c.x, 1005.0);
            EXPECT_EQ(c.z, 102.0);
        }
    EXPECT_EQ(pointMarkers, 1);
    EXPECT_FALSE(exportProfilesDxf(groups, dir.filePath("no/such/p.dxf"), layout(), CsHandler::defaultHandler()));
}

TEST(DxfProfileExport, TransverseAxisAndEzdxfAudit)
{
    TempDir dir;
    const QString path = dir.filePath("cross.dxf");
    auto cross = std::make_shared<HolmvarenTransverseProfile>();
    cross->name = "cross";
    cross->rendered = true;
    cross->transverseDistanceLeft = 5;
    cross->line2d = {QPointF(0, 101), QPointF(10, 103)};
    ProfileGroups groups;
    groups[0.0f] = {cross};
    ASSERT_TRUE(exportProfilesDxf(groups, path, layout(), CsHandler::defaultHandler()));
    ParsedDrawing drawing(path);
    ASSERT_TRUE(drawing.ok);
    QStringList texts;
    for (const auto &t : drawing.parser.texts)
        texts << t.text;
    // "0.00" at the axis, stations measured from it, the right edge's distance.
    EXPECT_EQ(texts.mid(0, 4), (QStringList{"0.00", "-5.00", "0.00", "5.00"}));
    EXPECT_TRUE(texts.contains("cross"));

    const QString python = pythonWithModules({"ezdxf"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3 module missing: ezdxf";
    QByteArray output, errors;
    ASSERT_EQ(runTool(python, {"-c", "import sys, ezdxf; print(len(ezdxf.readfile(sys.argv[1]).audit().errors))", path},
                      &output, &errors),
              0)
        << errors.toStdString();
    EXPECT_EQ(output, "0\n");
}
