#include "camera/Bundle.h"
#include "camera/CameraPoseExport.h"

#include "camera/PinholeBrownT2.h"
#include "camera/SphericalCamera.h"
#include "core/LocaleGuard.h"

#include "tests/common/TestHelpers.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <clocale>

namespace {

using namespace korvenda::test;

QStringList readLines(const QString &path)
{
    return QString::fromUtf8(readFile(path)).split('\n');
}

Bundle::GroundControlPointPrior namedPrior(const char *name)
{
    Bundle::GroundControlPointPrior prior;
    prior.name = name;
    prior.position = Eigen::Vector3d(1, 2, 3);
    return prior;
}

TEST(CameraPoseExportTest, WritesOneLinePerViewWithNanForWhatIsMissing)
{
    LocaleGuard german(LC_NUMERIC, "de_DE.UTF-8"); // the file never uses a decimal comma
    Bundle bundle;
    bundle.views[0] = {"a/IMG_1.JPG", 0, 0, 0};
    bundle.views[1] = {"IMG_2.JPG", 1, 1, 0};
    bundle.views[2] = {"IMG_3.JPG", 2, 2, 1};
    bundle.views[3] = {"IMG_4.JPG", 3, 3, 2};
    bundle.poses[0] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.5, -2.25, 100.0));
    bundle.poses[2] = Pose();
    bundle.poses[3] = Pose();
    bundle.intrinsics[0].camera =
        std::make_shared<PinholeBrownT2>(400, 300, nullptr, 350.25, 199.5, 149.5, 0.1, -0.02, 0.003, 0.0004, 0.00005);
    bundle.intrinsics[1].camera = std::make_shared<SphericalCamera>(400, 200);
    bundle.intrinsics[2].camera = std::make_shared<PinholeBrownT2>(400, 300, 0.0, 199.5, 149.5);
    TempDir dir;
    ASSERT_TRUE(exportCameraPoses(bundle, dir.filePath("poses.csv")));

    const QStringList lines = readLines(dir.filePath("poses.csv"));
    ASSERT_EQ(lines.size(), 6) << "header, four views, nothing after the last line end";
    EXPECT_EQ(lines[0], "image name;X;Y;Z;yaw;pitch;roll;omega;phi;kappa;focal length;pixel aspect ratio;"
                        "principal point x;principal point y;skew;k1;k2;k3;k4;p1;p2;");
    const QStringList first = lines[1].split(';');
    ASSERT_EQ(first.size(), 22);
    EXPECT_EQ(first[0], "a/IMG_1.JPG");
    EXPECT_EQ(first.mid(1, 3), (QStringList{"1.500", "-2.250", "100.000"}));
    EXPECT_EQ(first.mid(10, 5), (QStringList{"350.250", "1.000", "199.500", "149.500", "0.000"}));
    EXPECT_EQ(first.mid(15, 6),
              (QStringList{"0.100000000", "-0.020000000", "0.003000000", "nan", "0.000400000", "0.000050000"}));
    EXPECT_EQ(first[21], "");
    EXPECT_EQ(lines[2], "IMG_2.JPG" + QString(";nan").repeated(20) + ";") << "a view without pose";
    const QStringList spherical = lines[3].split(';');
    EXPECT_NE(spherical[1], "nan");
    EXPECT_EQ(spherical.mid(11, 10), QString("nan;").repeated(10).split(';').mid(0, 10));
    EXPECT_EQ(lines[4].split(';')[11], "nan") << "focal length 0 has no aspect ratio";
    EXPECT_EQ(lines[5], "");

    EXPECT_FALSE(exportCameraPoses(bundle, dir.filePath("missing/folder/poses.csv")));
}

TEST(GcpObservationImportTest, RebuildsTheObservationsFromUsableLines)
{
    Bundle bundle;
    bundle.views[0] = {"img/IMG_0001.JPG", 0, 0, 0};
    bundle.views[1] = {"a.b.jpg", 1, 1, 0};
    bundle.views[2] = {"other/IMG_0001.JPG", 2, 2, 0};
    bundle.ground_control_points_prior[4] = namedPrior("P1");
    bundle.ground_control_points_prior[9] = namedPrior("P1");
    bundle.ground_control_points_prior[6] = namedPrior("P2");
    bundle.ground_control_points[77].position = Eigen::Vector3d::Zero(); // replaced by the import
    TempDir dir;
    writeFile(dir.filePath("obs.txt"), "P1;IMG_0001;10.5;20.25;1\n"
                                       "P1;IMG_0001.JPG;1;2;1\n"       // full file name: no view
                                       "P2;a.b;3;4;0\n"                // dots in the name
                                       "P2;a.b;5;6;yes\n"              // the later line wins
                                       "P3;a.b;1;1;1\n"                // unknown point
                                       "P2;a.b;1,5;1;1\n"              // not a C number
                                       "P2;a.b;1;1\n"                  // four parts
                                       "P2;a.b;1;1;1;\n");             // six parts
    std::vector<int> skipped;
    ASSERT_TRUE(bundle.importGcpObservations(dir.filePath("obs.txt"), &skipped));
    EXPECT_EQ(skipped, (std::vector<int>{2, 5, 6, 7, 8}));
    ASSERT_EQ(bundle.ground_control_points.size(), 2u);
    const auto &p1 = bundle.ground_control_points.at(4);
    EXPECT_TRUE(std::isnan(p1.position.x()));
    ASSERT_EQ(p1.observations.size(), 1u);
    EXPECT_EQ(p1.observations.at(0).position, Eigen::Vector2d(10.5, 20.25));
    EXPECT_TRUE(p1.observations.at(0).enabled);
    EXPECT_FALSE(p1.observations.at(0).automatic);
    const auto &p2 = bundle.ground_control_points.at(6);
    EXPECT_EQ(p2.observations.at(1).position, Eigen::Vector2d(5, 6));
    EXPECT_TRUE(p2.observations.at(1).enabled);
    EXPECT_EQ(bundle.ground_control_points_prior.size(), 3u);
}

TEST(GcpObservationImportTest, FilesWithoutUsableLinesChangeNothing)
{
    Bundle bundle;
    bundle.views[0] = {"IMG_0001.JPG", 0, 0, 0};
    bundle.ground_control_points_prior[1] = namedPrior("P1");
    bundle.ground_control_points[1].observations[0].position = Eigen::Vector2d(1, 2);
    TempDir dir;
    writeFile(dir.filePath("bad.txt"), "name;image;x;y;enabled\nP9;IMG_0001;1;2;1\n");
    std::vector<int> skipped;
    EXPECT_FALSE(bundle.importGcpObservations(dir.filePath("bad.txt"), &skipped));
    EXPECT_EQ(skipped, (std::vector<int>{1, 2}));
    EXPECT_FALSE(bundle.importGcpObservations(dir.filePath("missing.txt")));
    ASSERT_EQ(bundle.ground_control_points.size(), 1u);
    EXPECT_EQ(bundle.ground_control_points.at(1).observations.at(0).position, Eigen::Vector2d(1, 2));
}

} // namespace
