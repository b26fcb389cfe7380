// examples/products.js end to end on the rendered nadir survey site: a
// project holding the site's true alignment and a cloud of its true surface
// becomes a surface model, an orthophoto that shows the site's true texture,
// and contour lines; bad arguments end with the usage and change nothing.
#include "camera/AbstractImageContainer.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/raster/OrthophotoFiles.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/app/ProgramFixture.h"
#include "tests/common/TestHelpers.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/Presets.h"
#include "tools/synthetic/TruthJson.h"
#include "tools/synthetic/World.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using korvenda::test::Program;

namespace {

constexpr double kTop = 100.0; // above every point of the site

// The site's true surface under (x, y) and its colour there, or false off the site.
bool trueSurface(const synthetic::World &world, double x, double y, Eigen::Vector3d &point, synthetic::Colour &colour)
{
    double distance = 0.0;
    const synthetic::Ray ray{Eigen::Vector3d(x, y, kTop), Eigen::Vector3d(0.0, 0.0, -1.0)};
    colour = world.radiance(ray, distance);
    if (!std::isfinite(distance) || distance <= 0.0 || distance > 1000.0)
        return false;
    point = Eigen::Vector3d(x, y, kTop - distance);
    return true;
}

int grey(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

class ProductsScript : public Program
{
protected:
    void SetUp() override
    {
        QString error;
        mFolder = synthetic::presetFolder(QStringLiteral("site-nadir"), 1, &error);
        if (mFolder.isEmpty())
            GTEST_SKIP() << "the site-nadir scene could not be rendered: " << error.toStdString();
    }

    // A project of the site's true alignment (its photographs stay where they are).
    QString writeProject()
    {
        const synthetic::SceneTruth truth = synthetic::readTruth(QDir(mFolder).filePath(QStringLiteral("truth.json")));
        synthetic::BundleOptions options;
        options.truePoses = true;
        options.landmarks = true;
        options.imageFolder = QDir(mFolder).filePath(QStringLiteral("images"));
        const std::unique_ptr<Bundle> bundle = synthetic::makeBundle(truth, options);
        const HolmvarenProject::Ptr project = HolmvarenProject::create();
        project->imageSet()->setBundle(*bundle);
        project->imageSet()->setDirectory(QDir(options.imageFolder));
        const QString path = mHome.filePath(QStringLiteral("site.Kvp"));
        project->saveAs(path, nullptr);
        return path;
    }

    // The true surface over [-20, 20]^2 every 0.1 m, with its colours.
    QString writeTruthCloud()
    {
        const synthetic::World world = synthetic::surveySite(1);
        HolmvarenPointCloud cloud;
        for (int i = 0; i <= 400; ++i)
            for (int j = 0; j <= 400; ++j) {
                Eigen::Vector3d q;
                synthetic::Colour c;
                if (!trueSurface(world, -20.0 + 0.1 * j, -20.0 + 0.1 * i, q, c))
                    continue;
                PointXYZRGBL p;
                p.x = float(q.x());
                p.y = float(q.y());
                p.z = float(q.z());
                p.red = std::uint8_t(std::lround(std::clamp(c.x() * 255.0, 0.0, 255.0)));
                p.green = std::uint8_t(std::lround(std::clamp(c.y() * 255.0, 0.0, 255.0)));
                p.blue = std::uint8_t(std::lround(std::clamp(c.z() * 255.0, 0.0, 255.0)));
                cloud.addPoint(p, false);
            }
        cloud.resetHistory();
        const QString path = mHome.filePath(QStringLiteral("truth.ply"));
        HolmvarenPointCloud::save(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
        return path;
    }

    QString mFolder;
};

TEST_F(ProductsScript, TruthCloudGivesTheSitesTextureAndContours)
{
    const QString project = writeProject();
    const QString cloud = writeTruthCloud();
    const QString out = mHome.filePath(QStringLiteral("products"));
    const Run result = run({"--script", KORVENDA_SOURCE_DIR "/examples/products.js", project, "--", out, "--cloud",
                            cloud, "--cell", "0.2", "--interval", "0.5"},
                           300000);
    ASSERT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    const QString printed = QString::fromUtf8(result.standardOutput);
    for (const char *stage : {"cloud: ", "dsm: cell 0.200 m", "orthophoto: pixel ", "contours: every 0.500 m", "saved "})
        EXPECT_TRUE(printed.contains(QLatin1String(stage))) << stage << " missing in\n" << printed.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(out).filePath(QStringLiteral("dsm.tif"))).size() > 0);

    // The orthophoto file, placed by its world file, against the true texture.
    const QString orthophotoPath = QDir(out).filePath(QStringLiteral("ortho.tif"));
    HolmvarenDOF::Ptr orthophoto;
    loadOrthophoto(orthophotoFormatForFile(orthophotoPath), orthophoto, orthophotoPath, nullptr,
                   CsHandler::defaultHandler());
    ASSERT_TRUE(orthophoto);
    const synthetic::World world = synthetic::surveySite(1);
    std::vector<int> differences;
    for (const HolmvarenDOF::Subimage &tile : orthophoto->subimages()) {
        const QImage part = tile.container->image().convertToFormat(QImage::Format_ARGB32);
        for (int y = 1; y < part.height(); y += 3)
            for (int x = 1; x < part.width(); x += 3) {
                const QRgb pixel = part.pixel(x, y);
                if (qAlpha(pixel) != 255)
                    continue;
                const QPointF at = orthophoto->pixelToWorld(QPointF(tile.offset.x() + x + 0.5, tile.offset.y() + y + 0.5));
                Eigen::Vector3d q;
                synthetic::Colour c;
                if (!trueSurface(world, at.x(), at.y(), q, c))
                    continue;
                const int expected = int(std::lround(std::clamp((c.x() + c.y() + c.z()) / 3.0 * 255.0, 0.0, 255.0)));
                differences.push_back(std::abs(grey(pixel) - expected));
            }
    }
    ASSERT_GT(differences.size(), 10000u) << "too little of the site was rendered";
    std::nth_element(differences.begin(), differences.begin() + long(differences.size() / 2), differences.end());
    EXPECT_LE(differences[differences.size() / 2], 8);

    // The saved project holds the products.
    Approximator::Run loading;
    const HolmvarenProject::Ptr saved = HolmvarenProject::load(project, &loading.root());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pointClouds().size(), 1u);
    EXPECT_EQ(saved->contourLines().size(), 1u);
    EXPECT_EQ(saved->dofs().size(), 1u);
}

TEST_F(ProductsScript, BadArgumentsEndWithTheUsageAndSaveNothing)
{
    const QString project = writeProject();
    const QByteArray before = korvenda::test::readFile(project);
    const QString out = mHome.filePath(QStringLiteral("products"));
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{out}, "the project holds no point cloud"},
        {{out, "--cell", "0"}, "--cell needs a positive number"},
        {{out, "--interval"}, "--interval needs a value"},
        {{out, "--dense", "extreme"}, "unknown option --dense extreme"},
    };
    for (const auto &c : cases) {
        const Run result =
            run(QStringList{"--script", KORVENDA_SOURCE_DIR "/examples/products.js", project, "--"} + c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.message;
        EXPECT_TRUE(result.standardError.contains(c.message) || result.standardOutput.contains(c.message))
            << c.message << ": " << result.standardError.toStdString();
        EXPECT_TRUE(result.standardError.contains("usage: korvenda --script products.js") ||
                    result.standardOutput.contains("usage: korvenda --script products.js"))
            << c.message;
    }
    EXPECT_EQ(korvenda::test::readFile(project), before) << "a refused run leaves the project file as it was";
}

} // namespace
