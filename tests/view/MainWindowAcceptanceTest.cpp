#include "tests/view/MainWindowTestSupport.h"

#include "core/Approximator.h"
#include "core/OpenGlSupport.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/common/gui/GuiTestHelpers.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ImageViewer.h"
#include "view/QmvRenderArea.h"

#include <QAbstractButton>
#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedLayout>
#include <QTabWidget>

using namespace korvenda::test;

namespace {

// A 2 x 2-tile orthophoto whose tiles were calculated from the photos.
std::shared_ptr<HolmvarenDOF> twoByTwoOrthophoto(const QDir &photos)
{
    auto data = std::make_shared<HolmvarenDOF::Data>();
    data->imageSet = std::make_shared<HolmvarenImageSet>();
    data->imageSet->setDirectory(photos);
    std::vector<HolmvarenDOF::Subimage> tiles;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        QImage pixels(32, 32, QImage::Format_ARGB32);
        pixels.fill(colours[i]);
        tiles.emplace_back(pixels, QPoint(32 * (i % 2), 32 * (i / 2)), data, nullptr);
    }
    return std::make_shared<HolmvarenDOF>(std::move(tiles), OrthophotoWorldInfo(), QStringLiteral("Ortho"));
}

std::shared_ptr<HolmvarenPointCloud> thousandPoints()
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->name = QStringLiteral("site cloud");
    for (int i = 0; i < 1000; ++i) {
        PointXYZRGBL point;
        point.x = float(i % 10);
        point.y = float(i / 10 % 10);
        point.z = float(i / 100);
        cloud->addPoint(point, i == 999);
    }
    return cloud;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample photographs, rendered once for the suite.
class MainWindowAcceptance : public MainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        sPhotos = new TempDir;
        sToolStatus = runTool(QStringLiteral(KORVENDA_SAMPLE_IMAGES), {sPhotos->path()});
    }
    static void TearDownTestSuite()
    {
        delete sPhotos;
        sPhotos = nullptr;
    }

    static TempDir *sPhotos;
    static int sToolStatus;
};

TempDir *MainWindowAcceptance::sPhotos = nullptr;
int MainWindowAcceptance::sToolStatus = -1;

} // namespace

TEST_F(MainWindowAcceptance, OpensShowsAndSavesASiteProject)
{
    ASSERT_EQ(sToolStatus, 0) << "korvenda_sample_images failed";
    const QDir photos(sPhotos->path());
    const QString site = folder.filePath("site.Kvp");
    {
        auto project = HolmvarenProject::create();
        Approximator::Run run;
        HolmvarenImageSet::loadImagesFromDirectory(*project->imageSet(), photos, run.root());
        ASSERT_EQ(project->imageSet()->imageFileNames().size(), 9);
        project->attachPointCloud(thousandPoints(), true);
        project->addDof(twoByTwoOrthophoto(photos));
        project->setName(QStringLiteral("site"));
        project->writeFile(site, nullptr);
    }
    const QByteArray written = fileBytes(site);

    // The title names the program as the program itself does.
    const QString testName = QCoreApplication::applicationName();
    const QString testVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QStringLiteral("Korvenda"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.2.1"));
    const std::shared_ptr<void> restoreNames(nullptr, [&](void *) {
        QCoreApplication::setApplicationName(testName);
        QCoreApplication::setApplicationVersion(testVersion);
    });
    openWindow();
    openAnswers = QStringList{site};
    answerNextModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        saveScreenshot(box, "save-prompt");
        box->button(QMessageBox::No)->click();
        return true;
    });
    QAction *open = findAction(window.get(), "project", "Open");
    ASSERT_NE(open, nullptr);
    open->trigger();
    closeProgressDialogs();

    const std::shared_ptr<HolmvarenProject> project = window->currentProject();
    ASSERT_EQ(project->path(), site);
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Korvenda (4.2.1) - site [%1]").arg(QDir::toNativeSeparators(site)));
    EXPECT_EQ(window->viewLayout()->currentWidget(), window->imageViewerWidget());
    EXPECT_EQ(window->mainTabWidget()->currentIndex(), 0);
    EXPECT_EQ(enabledTabs(window->mainTabWidget()), QStringList({"Images", "CAD", "Clouds", "Ortho"}));
    EXPECT_EQ(project->imageSet()->enabledImageCount(), 9u) << "no image counts as missing";
    EXPECT_EQ(QDir(project->imageSet()->directory()), photos);
    saveScreenshot(window.get(), "loaded");

    for (const char *menu : {"project", "data"}) {
        auto *popup = window->menuBar()->findChild<QMenu *>(QString::fromLatin1(menu));
        ASSERT_NE(popup, nullptr) << menu;
        popup->popup(window->mapToGlobal(QPoint(20, 40)));
        waitUntil([popup]() { return popup->isVisible(); });
        saveScreenshot(popup, QStringLiteral("%1-menu").arg(menu));
        popup->hide();
    }

    if (SysUtils::isOpenGlUsable()) {
        window->mainTabWidget()->setCurrentIndex(2);
        auto *area = qobject_cast<QmvRenderArea *>(window->threeDViewWidget());
        ASSERT_NE(area, nullptr);
        ASSERT_TRUE(waitUntil([area]() { return area->isVisible(); }));
        const QImage frame = area->grabFramebuffer();
        saveScreenshot(window.get(), "clouds");
        EXPECT_EQ(QColor(frame.pixel(frame.width() / 2, frame.height() / 2)), QColor(0x16, 0x28, 0x30));
    }

    // Save writes the same file again: in place, no dialog, same bytes.
    ASSERT_TRUE(QFile::remove(site));
    QAction *save = findAction(window.get(), "project", "Save");
    ASSERT_NE(save, nullptr);
    save->trigger();
    closeProgressDialogs();
    ASSERT_TRUE(waitUntil([&site]() { return QFileInfo::exists(site); }));
    EXPECT_EQ(saveDialogs, 0);
    EXPECT_EQ(fileBytes(site), written);

    const auto back = HolmvarenProject::load(site, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->imageSet()->imageFileNames(), project->imageSet()->imageFileNames());
    EXPECT_EQ(QDir(back->imageSet()->directory()), photos);
    ASSERT_EQ(back->pointClouds().size(), 1u);
    EXPECT_EQ(back->pointClouds()[0]->pointCount(), 1000u);
    ASSERT_EQ(back->dofs().size(), 1u);
    const auto &tiles = back->dofs()[0]->subimages();
    ASSERT_EQ(tiles.size(), 4u);
    for (const auto &tile : tiles) {
        ASSERT_TRUE(tile.data && tile.data->imageSet);
        EXPECT_EQ(QDir(tile.data->imageSet->directory()), photos);
    }
}
