// examples/products.js end to end on the rendered nadir survey site: a
// project holding the site's true alignment and a cloud of its true surface
// becomes a surface model, an orthophoto that shows the site's true texture,
// and contour lines; bad arguments end with the usage and change nothing.
#include "camera/AbstractImageContainer.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/raster/OrthophotoFiles.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenContourLines.h"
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
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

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

TEST_F(ProductsScript, BrightonDraftProducts)
{
    KORVENDA_SHARED_DATA_OR_SKIP(images, "photos/brighton_beach/images");
    KORVENDA_SHARED_DATA_OR_SKIP(model, "photos/brighton_beach/model.laz");
    if (qEnvironmentVariableIsEmpty("KORVENDA_TEST_BRIGHTON_DENSE"))
        GTEST_SKIP() << "aligns and densifies six photographs (minutes); set KORVENDA_TEST_BRIGHTON_DENSE=1 to run";
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    // The photographs are copied: the project writes its temporary folder beside them.
    korvenda::test::TempDir photos;
    for (const char *name : {"DJI_0019.JPG", "DJI_0020.JPG", "DJI_0021.JPG", "DJI_0026.JPG", "DJI_0027.JPG",
                             "DJI_0028.JPG"})
        ASSERT_TRUE(QFile::copy(QDir(images).filePath(name), photos.filePath(name))) << name;
    const QString project = mHome.filePath(QStringLiteral("brighton.Kvp"));
    const Run aligned = run({"--script", KORVENDA_SOURCE_DIR "/examples/align.js", "--", photos.path(), project,
                             "--epsg", "32615", "--threads", "3"},
                            900000);
    ASSERT_EQ(aligned.exitCode, 0) << aligned.standardError.toStdString();
    const QString out = mHome.filePath(QStringLiteral("products"));
    const Run result = run({"--script", KORVENDA_SOURCE_DIR "/examples/products.js", project, "--", out, "--dense",
                            "draft", "--cell", "0.1", "--interval", "0.25", "--threads", "3"},
                           900000);
    ASSERT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    std::cout << result.standardOutput.toStdString();
    const QString printed = QString::fromUtf8(result.standardOutput);
    for (const char *stage : {"dense: ", "dsm: cell 0.100 m", "orthophoto: pixel ", "contours: every 0.250 m", "saved "})
        EXPECT_TRUE(printed.contains(QLatin1String(stage))) << stage;

    // The orthophoto's printed rect against gdalinfo's corners of the file and its world file.
    const QRegularExpression rectLine(QStringLiteral("orthophoto: pixel ([-0-9.]+) m, (\\d+) x (\\d+) px, rect "
                                                     "([-0-9.]+) ([-0-9.]+) ([-0-9.]+) x ([-0-9.]+)"));
    const QRegularExpressionMatch rect = rectLine.match(printed);
    ASSERT_TRUE(rect.hasMatch()) << printed.toStdString();
    QByteArray info;
    ASSERT_EQ(korvenda::test::runTool(gdalinfo, {"-json", QDir(out).filePath(QStringLiteral("ortho.tif"))}, &info), 0);
    const QJsonObject json = QJsonDocument::fromJson(info).object();
    const QJsonArray corner = json.value(QStringLiteral("cornerCoordinates")).toObject().value(QStringLiteral("upperLeft")).toArray();
    const double pixel = rect.captured(1).toDouble();
    ASSERT_EQ(corner.size(), 2);
    EXPECT_NEAR(corner[0].toDouble(), rect.captured(4).toDouble(), pixel);
    EXPECT_NEAR(corner[1].toDouble(), rect.captured(5).toDouble(), pixel);

    // The surface lies within the reference survey's extent.
    HolmvarenPointCloud::Ptr reference;
    HolmvarenPointCloud::load(pointCloudFormatForFile(model), reference, model, nullptr, CsHandler::defaultHandler());
    ASSERT_TRUE(reference);
    Eigen::Vector3d low = Eigen::Vector3d::Constant(1e300), high = -low;
    const Origin o = reference->origin();
    for (std::size_t i = 0; i < reference->size(); ++i) {
        const PointXYZRGBL &p = reference->point(i);
        const Eigen::Vector3d q(o.x + p.x, o.y + p.y, o.z + p.z);
        low = low.cwiseMin(q);
        high = high.cwiseMax(q);
    }
    const double centreX = rect.captured(4).toDouble() + 0.5 * rect.captured(6).toDouble();
    const double centreY = rect.captured(5).toDouble() - 0.5 * rect.captured(7).toDouble();
    EXPECT_TRUE(centreX > low.x() && centreX < high.x() && centreY > low.y() && centreY < high.y())
        << "the orthophoto's centre " << centreX << " " << centreY << " lies outside the reference survey";

    // Contour lines at every whole metre between the 5th and 95th percentile of the surface's heights.
    Approximator::Run loading;
    const HolmvarenProject::Ptr saved = HolmvarenProject::load(project, &loading.root());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->contourLines().size(), 1u);
    const HolmvarenContourLines &lines = *saved->contourLines().front();
    std::vector<double> heights;
    for (auto level = lines.lines().begin(); level != lines.lines().end(); ++level)
        if (!level.value().isEmpty())
            heights.push_back(level.key() * lines.equidistance());
    ASSERT_FALSE(saved->pointClouds().empty());
    const HolmvarenPointCloud &dense = *saved->pointClouds().front();
    std::vector<double> z;
    for (std::size_t i = 0; i < dense.size(); ++i)
        z.push_back(dense.origin().z + dense.point(i).z);
    std::sort(z.begin(), z.end());
    const double p5 = z[z.size() / 20], p95 = z[z.size() * 19 / 20];
    for (double metre = std::ceil(p5); metre <= std::floor(p95); metre += 1.0)
        EXPECT_TRUE(std::any_of(heights.begin(), heights.end(), [&](double h) { return std::abs(h - metre) < 1e-6; }))
            << "no contour at " << metre;
}

} // namespace
