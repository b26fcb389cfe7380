#include "io/import/GenericExternalViewImporter.h"

#include "model/HolmvarenExternalView.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "tests/common/TestHelpers.h"
#include "tests/io/import/ImportTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;
using T = GenericExternalViewImporter;

QByteArray imageBytes(const char *format)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct Fixture
{
    TempDir dir;
    std::shared_ptr<HolmvarenExternalViewGroup> group = std::make_shared<HolmvarenExternalViewGroup>(QString());
    T importer{group};

    DsvImporter::ImportStatus run(const QString &text, const QString &name = "site.views.csv")
    {
        importer.setFileName(writeTextFile(dir, name, text));
        importer.resetToDefaults();
        importer.setLocalCsSettings(CsHandler::defaultHandler());
        EXPECT_TRUE(importer.canImport());
        return runImporter(importer, nullptr);
    }
    const HolmvarenExternalView &view(std::size_t i) const { return *group->externalViews().at(i); }
};

const HolmvarenExternalView::EmbeddedImage &imageOf(const HolmvarenExternalView &view)
{
    return dynamic_cast<const HolmvarenExternalView::EmbeddedImage &>(*view.image());
}

TEST(GenericExternalViewImporter, ImagesAreFoundAndOnlyRealImagesCount)
{
    Fixture f;
    writeFile(f.dir.filePath("pano_01.png"), imageBytes("PNG"));
    writeFile(f.dir.filePath("pano_02.JPG"), imageBytes("JPEG"));
    writeFile(f.dir.filePath("sub/pano_03.jpg"), imageBytes("JPEG"));
    writeFile(f.dir.filePath("abs.png"), imageBytes("PNG"));
    writeFile(f.dir.filePath("notes.txt"), "private text, not an image\n");
    writeFile(f.dir.filePath("fake.png"), "\x89PNG\r\n\x1A\n garbage");
    const QString text = " pano_01 ,10,20,30,1,0,0,0\n"
                         "pano_02.JPG,11,21,31,1,0,0,0\n"
                         "pano_02,11,21,31,1,0,0,0\n"
                         "sub/pano_03,12,22,32,1,0,0,0\n" +
                         f.dir.filePath("abs") +
                         ",13,23,33,1,0,0,0\n"
                         "notes.txt,1,2,3,1,0,0,0\n"
                         "fake,1,2,3,1,0,0,0\n"
                         "sub,1,2,3,1,0,0,0\n";
    EXPECT_EQ(f.run(text), DsvImporter::Success_Partial);
    EXPECT_EQ(f.group->name(), "site.views");
    ASSERT_EQ(f.group->externalViews().size(), 4u);
    EXPECT_EQ(f.view(0).name, "pano_01");
    EXPECT_EQ(imageOf(f.view(0)).format, "png");
    EXPECT_EQ(imageOf(f.view(0)).data, imageBytes("PNG"));
    EXPECT_EQ(f.view(1).name, "pano_02.JPG");
    EXPECT_EQ(imageOf(f.view(1)).format, "jpg");
    EXPECT_EQ(f.view(2).name, "sub/pano_03");
    EXPECT_EQ(f.view(3).name, f.dir.filePath("abs"));
    EXPECT_EQ(f.view(0).center(), Eigen::Vector3d(10, 20, 30));
    const auto *spherical = dynamic_cast<const HolmvarenExternalView::EmbeddedSphericalImage *>(f.view(0).image());
    ASSERT_NE(spherical, nullptr);
    EXPECT_EQ(spherical->fov.horizontal, 360.0);
    EXPECT_EQ(spherical->fov.vertical, 180.0);

    // No image at all: Error, the group named but empty.
    Fixture none;
    EXPECT_EQ(none.run("missing,1,2,3,1,0,0,0\n", "empty.csv"), DsvImporter::Error);
    EXPECT_EQ(none.group->name(), "empty");
    EXPECT_TRUE(none.group->externalViews().empty());
}

TEST(GenericExternalViewImporter, RotationRowsByQuaternionAndDirection)
{
    struct Case
    {
        const char *quaternion;
        T::CameraDirection direction;
        Eigen::Matrix3d expected;
    };
    Eigen::Matrix3d quarter;
    quarter << 0, 1, 0, -1, 0, 0, 0, 0, 1;
    Eigen::Matrix3d trion;
    trion << -1, 0, 0, 0, 0, -1, 0, -1, 0;
    Eigen::Matrix3d flipX; // (0, 2, 0, 0) normalised: a half turn about x
    flipX << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    const Case cases[] = {
        {"1,0,0,0", T::Y_AXIS, quarter},
        {"1,0,0,0", T::FJD_TRION, trion},
        {"0.7071068,0,0,0.7071068", T::X_AXIS, quarter},
        {"0,2,0,0", T::X_AXIS, flipX},
        {"2,0,0,0", T::X_AXIS, Eigen::Matrix3d::Identity()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quaternion);
        Fixture f;
        writeFile(f.dir.filePath("p.png"), imageBytes("PNG"));
        f.importer.cameraDirection = c.direction;
        ASSERT_EQ(f.run(QString("p,1,2,3,%1\n").arg(c.quaternion)), DsvImporter::Success);
        EXPECT_TRUE(f.view(0).rotation().isApprox(c.expected, 1e-6)) << f.view(0).rotation();
    }

    // Without orientation columns the rotation is the identity.
    Fixture f;
    writeFile(f.dir.filePath("p.png"), imageBytes("PNG"));
    f.importer.setFileName(writeTextFile(f.dir, "v.csv", "p,1,2,3\n"));
    f.importer.setTextDelimiter(",");
    assignColumns(f.importer, {T::IMAGE_NAME, T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
    f.importer.setLocalCsSettings(CsHandler::defaultHandler());
    ASSERT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success);
    EXPECT_EQ(f.view(0).rotation(), Eigen::Matrix3d::Identity());
}

TEST(GenericExternalViewImporter, BadLinesAndColumnChoices)
{
    Fixture f;
    writeFile(f.dir.filePath("p.png"), imageBytes("PNG"));
    // Letters, a zero and an infinite quaternion fail their lines; the good line stays.
    EXPECT_EQ(f.run("p,1,2,3,a,0,0,0\np,1,2,3,0,0,0,0\np,1,2,3,inf,0,0,0\np,1,2,3,1,0,0,0\np,1,2\n"),
              DsvImporter::Success_Partial);
    EXPECT_EQ(f.group->externalViews().size(), 1u);

    f.importer.setLocalCsSettings(CsHandler::defaultHandler());
    const struct
    {
        std::vector<T::ExternalViewColumnType> columns;
        bool ok;
    } choices[] = {
        {{T::IMAGE_NAME, T::POSITION_X, T::POSITION_Y, T::POSITION_Z}, true},
        {{T::IMAGE_NAME, T::POSITION_X, T::POSITION_Y, T::POSITION_Z, T::ORIENTATION_W, T::ORIENTATION_X,
          T::ORIENTATION_Y},
         false},
        {{T::IMAGE_NAME, T::POSITION_X, T::POSITION_Y, T::POSITION_Z, T::POSITION_EASTING}, false},
        {{T::NONE, T::POSITION_X, T::POSITION_Y, T::POSITION_Z}, false},
    };
    for (const auto &choice : choices) {
        f.importer.clearColumnTypes();
        for (std::size_t i = 0; i < choice.columns.size(); ++i)
            f.importer.setColumnType(int(i), columnType(choice.columns[i]));
        EXPECT_EQ(f.importer.canImport(), choice.ok);
    }
    assignColumns(f.importer, {T::IMAGE_NAME, T::POSITION_X, T::POSITION_Y, T::POSITION_Z, T::ORIENTATION_W});
    EXPECT_THROW(f.importer.getOrientationGetter(), std::runtime_error);
    assignColumns(f.importer, {T::POSITION_X, T::POSITION_Y, T::POSITION_Z});
    EXPECT_THROW(f.importer.getNameGetter(), std::runtime_error);
}

} // namespace
