// The traditional orthophoto of the rendered nadir survey site, over a
// surface of the true heights, against the site's true texture.
// TBB before Qt: Qt's emit macro breaks its headers.
#include <tbb/task_arena.h>

#include "products/orthophoto/HolDofCalculation.h"
#include "products/orthophoto/OrthophotoOperations.h"

#include "camera/AbstractImageContainer.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/raster/OrthophotoFiles.h"
#include "io/raster/RasterFormats.h"
#include "model/HolmvarenProject.h"
#include "tests/common/TestHelpers.h"
#include "tests/products/DofTestSupport.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/Presets.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/TruthJson.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace {

using korvenda::test::TempDir;

class OrthophotoScene : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString error;
        sFolder = synthetic::presetFolder(QStringLiteral("site-nadir"), 1, &error);
        if (sFolder.isEmpty())
            sSkipReason = "the site-nadir scene could not be rendered: " + error.toStdString();
    }

    void SetUp() override
    {
        if (sFolder.isEmpty())
            GTEST_SKIP() << sSkipReason;
        const synthetic::SceneTruth truth = synthetic::readTruth(QDir(sFolder).filePath(QStringLiteral("truth.json")));
        targets = truth.targets;
        synthetic::BundleOptions options;
        options.truePoses = true;
        options.landmarks = true;
        options.imageFolder = QDir(sFolder).filePath(QStringLiteral("images"));
        const std::unique_ptr<Bundle> bundle = synthetic::makeBundle(truth, options);
        // The photographs stay where they are; work folders go below a folder of the test's own.
        images = doftest::imageSet(*bundle, work.path());
    }

    // The true surface height under (x, y): the first hit of a vertical ray.
    static double trueHeight(const synthetic::World &world, double x, double y)
    {
        double distance = 0.0;
        const synthetic::Ray ray{Eigen::Vector3d(x, y, 100.0), Eigen::Vector3d(0.0, 0.0, -1.0)};
        return world.intersect(ray, 1000.0, distance) ? 100.0 - distance : -std::numeric_limits<double>::infinity();
    }

    // A surface of the true heights over [x0, x0 + columns c] x [y0, y0 + rows c].
    static std::shared_ptr<HolmvarenMeshCloud> trueSurface(double x0, double y0, int columns, int rows, float c)
    {
        const synthetic::World world = synthetic::surveySite(1);
        Eigen::MatrixXd heights(rows + 1, columns + 1);
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= columns; ++j)
                heights(i, j) = trueHeight(world, x0 + j * double(c), y0 + i * double(c));
        return doftest::dsm(heights, c, Eigen::Vector3d(x0, y0, 0.0), QStringLiteral("Site"));
    }

    HolmvarenDOF::Ptr calculate(const std::shared_ptr<HolmvarenMeshCloud> &surface, int f)
    {
        auto options = std::make_shared<HolDofCalculationOptions>();
        options->dsm = surface;
        options->imageSet = images;
        options->resolution = f;
        Approximator::Run run;
        return HolDofCalculation::calculate(options, run.root());
    }

    // The whole orthophoto as one ARGB32 image.
    static QImage compose(const HolmvarenDOF &dof)
    {
        QImage image(dof.imageSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (const HolmvarenDOF::Subimage &tile : dof.subimages()) {
            const QImage part = tile.container->image().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x)
                    image.setPixel(tile.offset.x() + x, tile.offset.y() + y, part.pixel(x, y));
        }
        return image;
    }

    static QString sFolder;
    static std::string sSkipReason;
    TempDir work;
    std::shared_ptr<HolmvarenImageSet> images;
    std::vector<synthetic::TargetTruth> targets;
};

QString OrthophotoScene::sFolder;
std::string OrthophotoScene::sSkipReason;

int grey(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

TEST_F(OrthophotoScene, MatchesTheTrueTextureAndPutsTargetsWhereTheyAre)
{
    // 4 cm pixels over 40 m x 40 m around the site's centre.
    const auto surface = trueSurface(-20.0, -20.0, 200, 200, 0.2f);
    const HolmvarenDOF::Ptr dof = calculate(surface, 5);
    ASSERT_TRUE(dof);
    EXPECT_EQ(dof->name, QStringLiteral("Site_cellSize0.2_resolution5"));
    EXPECT_TRUE(dof->rendered);
    ASSERT_EQ(dof->subimages().size(), 1u);
    EXPECT_TRUE(dof->subimages().front().data);
    EXPECT_TRUE(dof->subimages().front().data->gains.count(std::uint64_t(-1)));
    EXPECT_FALSE(dof->subimages().front().data->prepared);
    const QImage image = compose(*dof);

    const synthetic::World world = synthetic::surveySite(1);
    std::vector<int> differences;
    for (int y = 1; y < image.height(); y += 3) {
        for (int x = 1; x < image.width(); x += 3) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255)
                continue;
            const QPointF world2 = dof->pixelToWorld(QPointF(x + 0.5, y + 0.5));
            double distance = 0.0;
            const synthetic::Colour truth =
                world.radiance(synthetic::Ray{Eigen::Vector3d(world2.x(), world2.y(), 100.0),
                                              Eigen::Vector3d(0.0, 0.0, -1.0)},
                               distance) *
                255.0;
            const int expected = int(std::lround(std::clamp((truth.x() + truth.y() + truth.z()) / 3.0, 0.0, 255.0)));
            differences.push_back(std::abs(grey(pixel) - expected));
        }
    }
    ASSERT_GT(differences.size(), 50000u) << "too little of the site was rendered";
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2, differences.end());
    EXPECT_LE(differences[differences.size() / 2], 8);

    // The dark discs of the circle targets, centred within one pixel.
    int found = 0;
    for (const synthetic::TargetTruth &target : targets) {
        if (target.kind != "circle")
            continue;
        const QPointF centre = dof->worldToPixel(QPointF(target.centre.x(), target.centre.y()));
        const int half = int(std::lround(0.5 * target.size / dof->resolution()));
        double sx = 0.0, sy = 0.0, weight = 0.0;
        int low = 255, high = 0;
        for (int y = int(centre.y()) - half; y <= int(centre.y()) + half; ++y)
            for (int x = int(centre.x()) - half; x <= int(centre.x()) + half; ++x) {
                low = std::min(low, grey(image.pixel(x, y)));
                high = std::max(high, grey(image.pixel(x, y)));
            }
        const int threshold = (low + high) / 2;
        for (int y = int(centre.y()) - half; y <= int(centre.y()) + half; ++y)
            for (int x = int(centre.x()) - half; x <= int(centre.x()) + half; ++x) {
                if (qAlpha(image.pixel(x, y)) == 255 && grey(image.pixel(x, y)) < threshold) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    weight += 1.0;
                }
            }
        if (weight < 10.0)
            continue;
        ++found;
        EXPECT_NEAR(sx / weight, centre.x(), 1.0) << target.name;
        EXPECT_NEAR(sy / weight, centre.y(), 1.0) << target.name;
    }
    EXPECT_GE(found, 1);

    // The saved GeoTIFF carries the world info.
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    const QString path = work.filePath(QStringLiteral("ortho.tif"));
    saveOrthophoto(std::make_shared<TIFLoadSaveFormat<HolmvarenDOF>>(), *dof, path, nullptr,
                   CsHandler::defaultHandler());
    QByteArray out;
    ASSERT_EQ(korvenda::test::runTool(gdalinfo, {path}, &out), 0);
    const OrthophotoWorldInfo &info = dof->worldInfo();
    const QString size = QStringLiteral("Size is %1, %2").arg(dof->imageSize().width()).arg(dof->imageSize().height());
    EXPECT_TRUE(out.contains(size.toUtf8())) << out.toStdString();
    const auto pair = [&](const char *label) {
        const QRegularExpression pattern(QString::fromLatin1(label) + QStringLiteral(" = \\(([-0-9.e]+),([-0-9.e]+)\\)"));
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(out));
        EXPECT_TRUE(match.hasMatch()) << label;
        return QPointF(match.captured(1).toDouble(), match.captured(2).toDouble());
    };
    const QPointF origin = pair("Origin");
    const QPointF pixel = pair("Pixel Size");
    EXPECT_NEAR(origin.x(), info.position.x() - info.scale.x() / 2, 1e-6);
    EXPECT_NEAR(origin.y(), info.position.y() - info.scale.y() / 2, 1e-6);
    EXPECT_NEAR(pixel.x(), 0.04, 1e-6);
    EXPECT_NEAR(pixel.y(), -0.04, 1e-6);
    // Snapped to the grid: the outer corner lies on whole pixels from the surface's corner.
    EXPECT_NEAR(std::remainder(info.position.x() - 0.02 + 20.0, 0.04), 0.0, 1e-6);
}

// Photographs, rows of cells and pieces run in parallel: one thread and all
// of them give the same pixels.
TEST_F(OrthophotoScene, SamePixelsOnOneThreadAsOnAll)
{
    const auto surface = trueSurface(-6.0, -6.0, 60, 60, 0.2f);
    const HolmvarenDOF::Ptr parallel = calculate(surface, 4);
    HolmvarenDOF::Ptr serial;
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    tbb::task_arena(1).execute([&] { serial = calculate(surface, 4); });
    omp_set_num_threads(threads);
    ASSERT_TRUE(parallel);
    ASSERT_TRUE(serial);
    const QImage a = compose(*parallel);
    const QImage b = compose(*serial);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
}

TEST_F(OrthophotoScene, NoStepAcrossTheBorderOfTwoBlocks)
{
    // A strip of 400 cells of 5 cm at 50 pixels a cell: 20,000 pixels, two blocks.
    const auto surface = trueSurface(-10.0, 3.0, 400, 2, 0.05f);
    const HolmvarenDOF::Ptr dof = calculate(surface, 50);
    ASSERT_TRUE(dof);
    ASSERT_EQ(dof->subimages().size(), 2u);
    EXPECT_EQ(dof->subimages()[1].offset.x(), 10000);
    const QImage image = compose(*dof);
    ASSERT_EQ(image.width(), 20000);
    // Mean colour change between neighbouring columns: at the border as small as nearby.
    const auto step = [&](int x) {
        double sum = 0.0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb a = image.pixel(x - 1, y);
            const QRgb b = image.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
        return sum / (3.0 * image.height());
    };
    double nearby = 0.0;
    for (int x = 9000; x < 11000; x += 7) {
        if (std::abs(x - 10000) > 10)
            nearby = std::max(nearby, step(x));
    }
    EXPECT_LE(step(10000), nearby + 1.0);
}

TEST_F(OrthophotoScene, ProjectOperationAddsTheOrthophoto)
{
    HolmvarenProject project;
    auto options = std::make_shared<HolDofCalculationOptions>();
    options->dsm = trueSurface(-4.0, -4.0, 40, 40, 0.2f);
    options->imageSet = images;
    options->resolution = 2;
    Approximator::Run run;
    const HolmvarenDOF::Ptr dof = calculateOrthophoto(project, options, run.root());
    ASSERT_TRUE(dof);
    ASSERT_EQ(project.dofs().size(), 1u);
    EXPECT_EQ(project.dofs().front(), dof);
    EXPECT_EQ(options->blocks, QVector<QRect>({QRect(QPoint(0, 0), QPoint(40, 40))}));
    // The work folders are gone.
    const QDir temp(QDir(work.path()).filePath(QStringLiteral("Kvproject/temp")));
    EXPECT_TRUE(temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace

namespace {

// The fixture with private copies of the photographs, which tests may change.
class OrthophotoSceneCopy : public OrthophotoScene
{
protected:
    void SetUp() override
    {
        OrthophotoScene::SetUp();
        if (IsSkipped())
            return;
        Bundle &bundle = *images->bundle();
        for (auto &[id, view] : bundle.views) {
            const QString copy = work.filePath(QFileInfo(view.image_path).fileName());
            ASSERT_TRUE(QFile::copy(view.image_path, copy));
            view.image_path = copy;
        }
    }

    // Replaces the view's photograph by its negative.
    void invert(std::uint64_t view)
    {
        const QString path = images->imagePath(view);
        QImage image(path);
        image.invertPixels();
        ASSERT_TRUE(image.save(path));
    }
};

TEST_F(OrthophotoSceneCopy, AssignedPhotographReplacesExactlyTheCellsItCanRender)
{
    // 30 m x 30 m of 0.5 m cells at 2 pixels a cell.
    const auto surface = trueSurface(-15.0, -15.0, 60, 60, 0.5f);
    HolmvarenProject project;
    auto options = std::make_shared<HolDofCalculationOptions>();
    options->dsm = surface;
    options->imageSet = images;
    options->resolution = 2;
    Approximator::Run run;
    const HolmvarenDOF::Ptr dof = calculateOrthophoto(project, options, run.root());
    ASSERT_TRUE(dof);
    ASSERT_EQ(dof->subimages().size(), 1u);
    const std::shared_ptr<HolmvarenDOF::Data> record = dof->subimages().front().data;
    const std::map<std::uint64_t, double> gains = record->gains;
    const QImage before = compose(*dof);

    // The first view covers only part of the area; which cells it can render, and which it rendered.
    const std::uint64_t view = images->bundle()->views.begin()->first;
    HolDofCalculation probe(std::make_shared<HolmvarenDOF::Data>());
    auto copy = std::make_shared<HolmvarenDOF::Data>(*record);
    probe.setData(copy, run.root());
    probe.chooseViews(Eigen::MatrixXi());
    ASSERT_TRUE(probe.hasProjection(view));

    QVector<QVector<Eigen::MatrixXi>> matrices(1);
    HolDofCalculation::initSelectionMatrices(*dof, matrices[0]);
    const QPolygonF everything(QRectF(-100.0, -100.0, 200.0, 200.0));
    HolDofCalculation::assignViewInPolygon(*dof, matrices[0], everything, int(view));
    invert(view);
    Approximator::Run second;
    recalculateDofs(project, {dof}, matrices, second.root());
    ASSERT_EQ(dof->subimages().size(), 1u);
    EXPECT_EQ(dof->subimages().front().data, record);
    EXPECT_EQ(record->gains, gains);
    const QImage after = compose(*dof);
    ASSERT_EQ(after.size(), before.size());

    // Cell (r, k) of the record covers these pixels of the north-up image.
    const int f = 2;
    const QPoint minCorner = record->minCorner;
    const QPoint maxCorner = record->maxCorner;
    const auto renderable = [&](int r, int k) {
        return r >= 0 && k >= 0 && r < 60 && k < 60 && probe.isProjectable(view, r, k);
    };
    int replaced = 0;
    int kept = 0;
    double keptChange = 0.0;
    int largestKeptChange = 0;
    for (int r = minCorner.y(); r <= maxCorner.y(); ++r) {
        for (int k = minCorner.x(); k <= maxCorner.x(); ++k) {
            bool allRenderable = true;
            bool noneRenderable = true;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dk = -1; dk <= 1; ++dk) {
                    allRenderable = allRenderable && renderable(r + dr, k + dk);
                    noneRenderable = noneRenderable && !renderable(r + dr, k + dk);
                }
            if (!allRenderable && !noneRenderable)
                continue; // the feathered seam
            const int px = (k - minCorner.x()) * f;
            const int py = (maxCorner.y() - r) * f;
            for (int y = py; y < py + f; ++y)
                for (int x = px; x < px + f; ++x) {
                    const int change = std::abs(grey(after.pixel(x, y)) - grey(before.pixel(x, y)));
                    if (noneRenderable) {
                        keptChange += change;
                        largestKeptChange = std::max(largestKeptChange, change);
                        ++kept;
                    } else if (change > 40) {
                        ++replaced;
                    }
                }
        }
    }
    EXPECT_GT(kept, 100);
    EXPECT_GT(replaced, 100);
    // Tiles are stored as JPEG: kept pixels change only by its re-encoding.
    EXPECT_LE(keptChange / kept, 2.0);
    EXPECT_LE(largestKeptChange, 12);
}

TEST_F(OrthophotoSceneCopy, StopInsideABlockAddsNothingAndLeavesNoFolder)
{
    HolmvarenProject project;
    auto options = std::make_shared<HolDofCalculationOptions>();
    options->dsm = trueSurface(-4.0, -4.0, 40, 40, 0.2f);
    options->imageSet = images;
    options->resolution = 2;
    Approximator::Run run;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged, [&](bool, const QString &text) {
        if (text.startsWith(QStringLiteral("Processing image")))
            run.control().stop();
    });
    try {
        calculateOrthophoto(project, options, run.root());
        FAIL() << "no stop";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Process stopped by user");
    }
    EXPECT_TRUE(project.dofs().empty());
    const QDir temp(QDir(work.path()).filePath(QStringLiteral("Kvproject/temp")));
    EXPECT_TRUE(temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(OrthophotoSceneCopy, ReadOnlyPhotographFolderWorksInTheSystemTemporaryFolder)
{
    // "Kvproject" cannot be made when a file of that name is in the way (as on a read-only card).
    korvenda::test::writeFile(work.filePath(QStringLiteral("Kvproject")), "in the way");
    HolDofCalculation calculation(std::make_shared<HolmvarenDOF::Data>());
    calculation.data()->imageSet = images;
    QString path;
    {
        const std::unique_ptr<QTemporaryDir> folder = calculation.tempDirectory();
        path = folder->path();
        EXPECT_TRUE(path.startsWith(QDir::tempPath()));
        EXPECT_TRUE(QDir(path).exists());
    }
    EXPECT_FALSE(QDir(path).exists());
    EXPECT_TRUE(calculate(trueSurface(-2.0, -2.0, 10, 10, 0.2f), 2));
}

TEST_F(OrthophotoSceneCopy, RunsOverOneFolderKeepToTheirOwnWorkFolders)
{
    HolDofCalculation calculation(std::make_shared<HolmvarenDOF::Data>());
    calculation.data()->imageSet = images;
    const std::unique_ptr<QTemporaryDir> first = calculation.tempDirectory();
    const std::unique_ptr<QTemporaryDir> second = calculation.tempDirectory();
    EXPECT_NE(first->path(), second->path());
    const QString temp = QDir(work.path()).filePath(QStringLiteral("Kvproject/temp"));
    EXPECT_EQ(QFileInfo(first->path()).absolutePath(), QFileInfo(temp).absoluteFilePath());
    // Another run's pieces survive this run.
    korvenda::test::writeFile(QDir(first->path()).filePath(QStringLiteral("0_img.png")), "other run");
    ASSERT_TRUE(calculate(trueSurface(-2.0, -2.0, 10, 10, 0.2f), 2));
    EXPECT_TRUE(QFileInfo::exists(QDir(first->path()).filePath(QStringLiteral("0_img.png"))));
}

TEST(OrthophotoWorkFolder, WithoutAnAbsolutePhotographFolderWorksInTheSystemTemporaryFolder)
{
    korvenda::test::TempDir start;
    const korvenda::test::CurrentFolderScope inStart(start.path());
    for (const bool withImageSet : {false, true}) {
        SCOPED_TRACE(withImageSet ? "image set without a folder" : "no image set");
        HolDofCalculation calculation(std::make_shared<HolmvarenDOF::Data>());
        if (withImageSet)
            calculation.data()->imageSet = std::make_shared<HolmvarenImageSet>();
        QString path;
        {
            const std::unique_ptr<QTemporaryDir> folder = calculation.tempDirectory();
            path = folder->path();
            EXPECT_TRUE(path.startsWith(QDir::tempPath() + QLatin1Char('/'))) << path.toStdString();
            EXPECT_TRUE(QDir(path).exists());
        }
        EXPECT_FALSE(QDir(path).exists());
    }
    EXPECT_TRUE(QDir(start.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing in the current directory";
}

} // namespace
