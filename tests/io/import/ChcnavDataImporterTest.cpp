#include "io/import/ChcnavDataImporter.h"

#include "core/Approximator.h"
#include "model/HolmvarenExternalView.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

const QByteArray Jpeg("\xFF\xD8\xFF\xE0 not decoded here", 20);

// Camera07 (parameters, pose file with a header, two photos and one row
// without a photo), Camera3 without parameters, camera5 with a bad focal
// length, and Scanner1 with simple.las when the shared data has it.
void writeDataset(const TempDir &dir, const QString &las)
{
    writeFile(dir.filePath("Camera07/Camera7Param.txt"), "focalLength=24\r\nfx=6000\nfx =9\nfy=4000\n\ncx=2000.5\ncy=1500\nnote=a=b\n");
    writeFile(dir.filePath("Camera07/Camera7.PosC"),
              "Name Time X Y Z ...\n"
              "img_001 0 1000.5 2000.25 30 0 0 0 0 0 0 2 90 -1\n"
              "img_002 0 1001.5 2001.25 31 0 0 0 0 0 0 0 180 0\n"
              "img_003 0 1002.5 2002.25 32 0 0 0 0 0 0 0 180 0\n"
              "img_004 0 1003.5 short\n");
    writeFile(dir.filePath("Camera07/img_001.JPG"), Jpeg);
    writeFile(dir.filePath("Camera07/img_001.txt"), "not a photo");
    writeFile(dir.filePath("Camera07/img_002.png"), Jpeg);
    writeFile(dir.filePath("Camera07/img_004.jpg"), Jpeg);
    writeFile(dir.filePath("Camera3/Camera3.PosC"), "img_1 0 1 2 3 0 0 0 0 0 0 0 180 0\n");
    writeFile(dir.filePath("Camera3/img_1.jpg"), Jpeg);
    writeFile(dir.filePath("camera5/Camera5Param.txt"), "focalLength=0\nfx=1\nfy=1\ncx=1\ncy=1\n");
    writeFile(dir.filePath("camera5/a.PosC"), "img_1 0 1 2 3 0 0 0 0 0 0 0 180 0\n");
    writeFile(dir.filePath("camera5/img_1.jpg"), Jpeg);
    QDir().mkpath(dir.filePath("CameraX"));
    if (!las.isEmpty()) {
        QDir().mkpath(dir.filePath("Scanner1"));
        QFile::copy(las, dir.filePath("Scanner1/simple.las"));
    }
}

TEST(ChcnavDataset, FoldersAndParameterFile)
{
    TempDir dir;
    writeDataset(dir, QString());
    const auto cameras = ChcnavDataset::numberedFolders(dir.path(), "Camera");
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(cameras.at(7), "Camera07");
    EXPECT_EQ(cameras.at(3), "Camera3");
    EXPECT_EQ(cameras.at(5), "camera5");
    const auto p = ChcnavDataset::readCameraParamFile(dir.filePath("Camera07"), 7);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->focalLength, 0.024);
    EXPECT_DOUBLE_EQ(p->pixelWidth, 0.000004);
    EXPECT_DOUBLE_EQ(p->pixelHeight, 0.000006);
    EXPECT_DOUBLE_EQ(p->principalPointX, 2000.5);
    EXPECT_FALSE(ChcnavDataset::readCameraParamFile(dir.filePath("Camera3"), 3));

    ChcnavDataImporter importer(dir.path(), nullptr, nullptr);
    double omega = 0, phi = 0, kappa = 0;
    EXPECT_TRUE(importer.getRotationGetter()(
        QString("a 0 1 2 3 0 0 0 0 0 0 2 90 -1").split(' '), omega, phi, kappa));
    EXPECT_EQ(omega, -90);
    EXPECT_EQ(phi, -2);
    EXPECT_EQ(kappa, 1);
    EXPECT_FALSE(importer.getRotationGetter()(QString("a 0 1 2 3 0 0 0 0 0 0 2 90").split(' '), omega, phi, kappa));
    // A rotation, whatever the angles.
    const Eigen::Matrix3d r = ChcnavDataImporter::cameraRotationFromOmegaPhiKappa(-90, -2, 1);
    EXPECT_TRUE((r * r.transpose()).isIdentity(1e-12));
    EXPECT_NEAR(r.determinant(), 1.0, 1e-12);
}

TEST(ChcnavDataImporter, CamerasAndScannersOfAFolder)
{
    TempDir dir;
    const QString las = sharedDataPath("pointclouds/las/simple.las");
    writeDataset(dir, las);
    ChcnavDataImporter::Groups groups;
    ChcnavDataImporter::Clouds clouds;
    ChcnavDataImporter importer(QString(), &groups, &clouds);
    EXPECT_FALSE(importer.canImport());
    importer.setAutosolveRoot(dir.path());
    ASSERT_TRUE(importer.canImport());
    importer.setLocalCsSettings(CsHandler::defaultHandler());
    Approximator::Run run;
    const auto status = importer.import(run.root(), nullptr);
    EXPECT_EQ(status, DsvImporter::Success_Partial);

    ASSERT_EQ(groups.size(), 1u); // Camera3 and camera5 end empty and are removed
    EXPECT_EQ(groups[0]->name(), "Camera7");
    const auto &views = groups[0]->externalViews();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->name, "img_001");
    EXPECT_EQ(views[0]->center(), Eigen::Vector3d(1000.5, 2000.25, 30));
    EXPECT_TRUE(views[0]->rotation().isApprox(ChcnavDataImporter::cameraRotationFromOmegaPhiKappa(-90, -2, 1)));
    const auto *image = dynamic_cast<const HolmvarenExternalView::EmbeddedPinholeImage *>(views[0]->image());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format, "JPG");
    EXPECT_EQ(image->data, Jpeg);
    EXPECT_DOUBLE_EQ(image->parameters.focal_length, 0.024);
    EXPECT_DOUBLE_EQ(image->parameters.pixel_width, 0.000004);
    EXPECT_EQ(views[1]->name, "img_002");

    if (las.isEmpty()) {
        EXPECT_TRUE(clouds.empty());
        GTEST_SKIP() << "shared test data missing: pointclouds/las/simple.las";
    }
    ASSERT_EQ(clouds.size(), 1u);
    EXPECT_EQ(clouds[0]->size(), 1065u);
    EXPECT_NEAR(clouds[0]->origin().x, 637012.24, 1e-6);
}

TEST(ChcnavDataImporter, NothingUsableIsAnError)
{
    TempDir dir;
    QDir().mkpath(dir.filePath("Camera1"));
    ChcnavDataImporter::Groups groups;
    ChcnavDataImporter::Clouds clouds;
    ChcnavDataImporter importer(dir.path(), &groups, &clouds);
    importer.setLocalCsSettings(CsHandler::defaultHandler());
    Approximator::Run run;
    EXPECT_EQ(importer.import(run.root(), nullptr), DsvImporter::Error);
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(clouds.empty());
}

} // namespace
