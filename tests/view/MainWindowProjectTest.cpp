#include "tests/view/MainWindowTestSupport.h"

#include "app/services/HolOptions.h"
#include "camera/Bundle.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/common/gui/GuiTestHelpers.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ImageViewer.h"
#include "view/QmvStartupView.h"
#include "view/QmvRecentProjects.h"
#include "view/popups/QmvImageSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

using namespace korvenda::test;

namespace {

// Writes an empty project named after its file at path.
void writeProject(const QString &path)
{
    auto project = HolmvarenProject::create();
    project->setName(QFileInfo(path).completeBaseName());
    project->writeFile(path, nullptr);
}

enum class Action { New, Open, Close };

// Gives the project count views "photo_<id>.jpg" in folder; the first present
// of them are written (as stand-ins) to presentIn.
void addPhotoViews(HolmvarenProject &project, const QString &folder, int count, const QString &presentIn,
                   int present)
{
    project.imageSet()->setDirectory(QDir(folder));
    Bundle &bundle = *project.imageSet()->bundle();
    for (Bundle::Id id = 0; id < Bundle::Id(count); ++id) {
        Bundle::View view;
        view.id_view = id;
        view.image_path = QStringLiteral("photo_%1.jpg").arg(id);
        bundle.views[id] = view;
        if (int(id) < present)
            writeFile(QDir(presentIn).filePath(view.image_path), "jpeg");
    }
    project.imageSet()->syncMetadata();
}

} // namespace

TEST_F(MainWindowTest, SavePromptDecidesNewOpenAndClose)
{
    struct Case
    {
        const char *name;
        Action action;
        QMessageBox::StandardButton answer;
        bool replaced;
        bool saved;
    };
    const Case cases[] = {
        {"new, yes", Action::New, QMessageBox::Yes, true, true},
        {"new, no", Action::New, QMessageBox::No, true, false},
        {"new, cancel", Action::New, QMessageBox::Cancel, false, false},
        {"open, yes", Action::Open, QMessageBox::Yes, true, true},
        {"open, no", Action::Open, QMessageBox::No, true, false},
        {"open, cancel", Action::Open, QMessageBox::Cancel, false, false},
        {"close, yes", Action::Close, QMessageBox::Yes, true, true},
        {"close, no", Action::Close, QMessageBox::No, true, false},
        {"close, cancel", Action::Close, QMessageBox::Cancel, false, false},
    };
    const QString other = folder.filePath("other.Kvp");
    writeProject(other);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        const QString target = folder.filePath(QStringLiteral("saved-%1.Kvp").arg(int(&c - cases)));
        saveAnswers = QStringList{target};
        openAnswers = QStringList{other};
        const std::shared_ptr<HolmvarenProject> before = window->currentProject();
        answerNextMessageBox(c.answer);
        bool closed = false;
        if (c.action == Action::New)
            window->newProject();
        else if (c.action == Action::Open)
            window->loadProject();
        else
            closed = window->close();
        if (c.action == Action::Close) {
            EXPECT_EQ(closed, c.replaced);
        } else {
            EXPECT_EQ(window->currentProject() != before, c.replaced);
        }
        if (c.action == Action::Open && c.replaced) {
            EXPECT_EQ(window->currentProject()->path(), other);
        }
        EXPECT_EQ(QFileInfo::exists(target), c.saved);
        EXPECT_EQ(saveDialogs, c.saved ? 1 : 0) << "a new project's save goes through save as";
        saveDialogs = 0;
        window.reset();
    }
}

TEST_F(MainWindowTest, SaveAsNamesTheProjectAfterItsFileAndTitlesTheWindow)
{
    openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("%1 (%2) - New project")
                                         .arg(QCoreApplication::applicationName(),
                                              QCoreApplication::applicationVersion()));
    const QString path = folder.filePath("site.Kvp");
    saveAnswers = QStringList{path};
    window->saveProject();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(window->currentProject()->name(), "site");
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - site [%1]").arg(QDir::toNativeSeparators(path))));
    EXPECT_EQ(QmvUtils::recentProjects(10).value(0), QDir::toNativeSeparators(path));
    ASSERT_EQ(events("saveProject").size(), 1);
    EXPECT_EQ(events("saveProject")[0].value("source"), "menu");

    // Saved in place now: no dialog, the file is rewritten and loads back alike.
    QFile::remove(path);
    window->saveProject();
    EXPECT_EQ(saveDialogs, 1);
    const auto loaded = HolmvarenProject::load(path, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name(), "site");
}

TEST_F(MainWindowTest, LegacyFormatIsConfirmedOrTheSaveDialogComesBack)
{
    openWindow();
    const QString legacy = folder.filePath("old.Kvproject");
    const QString current = folder.filePath("new.Kvp");
    saveAnswers = QStringList{legacy, current};
    answerNextMessageBox(QMessageBox::Cancel);
    window->saveAsProject();
    EXPECT_EQ(saveDialogs, 2);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo::exists(current));
    EXPECT_EQ(window->currentProject()->path(), current);
}

TEST_F(MainWindowTest, FailedSaveAsChangesNoPathTitleOrRecentEntry)
{
    openWindow();
    const QString title = window->windowTitle();
    saveAnswers = QStringList{folder.filePath("no-such-folder/site.Kvp")};
    window->saveAsProject();
    closeProgressDialogs();
    EXPECT_FALSE(window->currentProject()->hasPath());
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(QmvUtils::recentProjects(10).isEmpty());
}

TEST_F(MainWindowTest, AutosaveWritesNextToTheProjectOnlyWhenOnAndWithAFolder)
{
    openWindow();
    const bool option = HolOptions::instance().autosave;
    const QString copy = folder.filePath("autosave.Kvp");
    const bool rootCopy = QFileInfo::exists("/autosave.Kvp");

    HolOptions::instance().autosave = true;
    window->autosave();
    EXPECT_EQ(QFileInfo::exists("/autosave.Kvp"), rootCopy) << "a folderless project writes nothing";
    EXPECT_TRUE(progressDialogs().isEmpty());

    saveAnswers = QStringList{folder.filePath("site.Kvp")};
    window->saveAsProject();
    HolOptions::instance().autosave = false;
    window->autosave();
    EXPECT_FALSE(QFileInfo::exists(copy));
    HolOptions::instance().autosave = true;
    window->autosave();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(window->currentProject()->path(), folder.filePath("site.Kvp")) << "the copy leaves the path";
    HolOptions::instance().autosave = option;
}

TEST_F(MainWindowTest, CommandLineOpensTheFirstProjectArgument)
{
    const QString b = folder.filePath("b.Kvp");
    const QString c = folder.filePath("c.Kvp");
    writeProject(b);
    writeProject(c);
    openWindow();
    log.clear();
    EXPECT_TRUE(window->initProject({"korvenda", folder.filePath("notes.txt"), b, c}));
    EXPECT_EQ(window->currentProject()->path(), b);
    EXPECT_TRUE(window->isProjectFromFile());
    EXPECT_EQ(window->startPage(), nullptr);
    EXPECT_EQ(window->viewLayout()->currentWidget(), window->imageViewerWidget());
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - b [%1]").arg(QDir::toNativeSeparators(b))));
    ASSERT_EQ(events("startup").size(), 1);
    EXPECT_EQ(events("startup")[0].value("load"), true);
    EXPECT_EQ(events("startup")[0].value("version"), "4.2.1");

    log.clear();
    EXPECT_FALSE(window->initProject({"korvenda", folder.filePath("notes.txt")}));
    EXPECT_EQ(events("startup")[0].value("load"), false);

    // A relative name means the file in the directory current at start-up,
    // although the window works in its temporary folder once a load begins.
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const bool loaded = window->initProject({"korvenda", "c.Kvp"});
    QDir::setCurrent(started);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(window->currentProject()->path(), c);
}

TEST_F(MainWindowTest, FailedLoadKeepsTheProjectAndTheCurrentDirectory)
{
    const QString text = folder.filePath("notes.txt");
    writeFile(text, "not a project");
    openWindow();
    for (const QString &path : {folder.filePath("missing.Kvp"), text}) {
        SCOPED_TRACE(path.toStdString());
        const std::shared_ptr<HolmvarenProject> before = window->currentProject();
        const QString directory = QDir::currentPath();
        EXPECT_TRUE(window->loadProjectInternal(path));
        closeProgressDialogs();
        EXPECT_EQ(window->currentProject(), before);
        EXPECT_EQ(QDir::currentPath(), directory);
    }
    EXPECT_TRUE(QmvUtils::recentProjects(10).isEmpty());
}

TEST_F(MainWindowTest, MissingImagesAreSearchedThenDisabled)
{
    // Nine photographs the project expects in a folder that is gone; four of
    // them turn up elsewhere.
    const QString gone = folder.filePath("gone");
    const QString found = folder.filePath("found");
    const QString tileImages = folder.filePath("tiles");
    QDir().mkpath(found);
    QDir().mkpath(tileImages);
    {
        auto project = HolmvarenProject::create();
        addPhotoViews(*project, gone, 9, found, 4);
        // An orthophoto calculated from copies in its own folder.
        auto data = std::make_shared<HolmvarenDOF::Data>();
        data->imageSet = std::make_shared<HolmvarenImageSet>();
        data->imageSet->setDirectory(QDir(tileImages));
        std::vector<HolmvarenDOF::Subimage> tiles;
        QImage pixels(4, 4, QImage::Format_RGB32);
        pixels.fill(Qt::gray);
        tiles.emplace_back(pixels, QPoint(0, 0), data, nullptr);
        project->addDof(std::make_shared<HolmvarenDOF>(std::move(tiles), OrthophotoWorldInfo(), "Ortho"));
        project->writeFile(folder.filePath("site.Kvp"), nullptr);
    }
    openWindow();
    folderAnswers = QStringList{found};
    // Browse once (four turn up), then Ignore.
    QStringList messages;
    answerNextModal([&messages](QWidget *modal) {
        auto *search = qobject_cast<QmvImageSearch *>(modal);
        if (!search)
            return false;
        messages << search->message();
        saveScreenshot(search, "missing-images");
        search->findChild<QPushButton *>("browseButton")->click();
        answerNextModal([&messages](QWidget *next) {
            auto *again = qobject_cast<QmvImageSearch *>(next);
            if (!again)
                return false;
            messages << again->message();
            again->findChild<QPushButton *>("ignoreButton")->click();
            return true;
        });
        return true;
    });
    window->loadProjectInternal(folder.filePath("site.Kvp"));
    closeProgressDialogs();
    EXPECT_EQ(messages, QStringList({"Missing images (9/9) will be disabled.", "Missing images (5/9) will be disabled."}));
    const auto &imageSet = window->currentProject()->imageSet();
    EXPECT_EQ(imageSet->imageFileNames().size(), 9);
    EXPECT_EQ(imageSet->enabledImageCount(), 4u);
    EXPECT_EQ(imageSet->directory().path(), found);
    // Browse moves only the image set: the tiles keep naming their own images.
    const auto &dofs = window->currentProject()->dofs();
    ASSERT_EQ(dofs.size(), 1u);
    ASSERT_TRUE(dofs[0]->firstData() && dofs[0]->firstData()->imageSet);
    EXPECT_EQ(dofs[0]->firstData()->imageSet->directory().path(), tileImages);
    EXPECT_EQ(dofs[0]->subimages().size(), 1u);
}

TEST_F(MainWindowTest, OpenProjectsImagePathsStayPutWhileAnotherLoads)
{
    // The open project, and a larger one in another folder whose load takes a while.
    const QString first = folder.filePath("first/site.Kvp");
    const QString second = folder.filePath("second/site.Kvp");
    for (const QString &path : {first, second}) {
        const QDir site = QFileInfo(path).absoluteDir();
        site.mkpath("images");
        auto project = HolmvarenProject::create();
        addPhotoViews(*project, site.filePath("images"), 3, site.filePath("images"), 3);
        if (path == second) {
            auto cloud = std::make_shared<HolmvarenPointCloud>();
            for (int i = 0; i < 1000000; ++i) {
                PointXYZRGBL point;
                point.x = float(i % 1000);
                point.y = float(i / 1000);
                point.z = float(i % 7);
                cloud->addPoint(point, false);
            }
            cloud->resetHistory();
            project->attachPointCloud(cloud, true);
        }
        project->writeFile(path, nullptr);
    }
    openWindow();
    window->loadProjectInternal(first);
    closeProgressDialogs();
    const std::shared_ptr<HolmvarenProject> open = window->currentProject();
    ASSERT_EQ(open->path(), first);
    const auto imagePaths = [&open]() {
        QStringList paths;
        const QDir &images = open->imageSet()->directory();
        for (const auto &entry : open->imageSet()->bundle()->views)
            paths << images.absoluteFilePath(entry.second.image_path);
        return paths;
    };
    const QStringList before = imagePaths();
    EXPECT_EQ(before.value(0), folder.filePath("first/images/photo_0.jpg"));

    // The GUI thread keeps reading them while the task loads the other project.
    QList<QStringList> seen;
    QTimer reader;
    reader.setInterval(1);
    QObject::connect(&reader, &QTimer::timeout, [&]() {
        if (window->currentProject() == open)
            seen << imagePaths();
    });
    reader.start();
    window->loadProjectInternal(second);
    reader.stop();
    closeProgressDialogs();
    ASSERT_EQ(window->currentProject()->path(), second);
    ASSERT_FALSE(seen.isEmpty()) << "the load ended before the GUI thread looked";
    for (const QStringList &paths : seen)
        ASSERT_EQ(paths, before);
    EXPECT_EQ(imagePaths(), before);
}

TEST_F(MainWindowTest, ALoadTakesDocksDownAndTheirAreaKeepsItsWidth)
{
    const QString site = folder.filePath("site.Kvp");
    writeProject(site);
    openWindow();
    auto *panel = new QDockWidget(QStringLiteral("panel"), window.get());
    panel->setWidget(new QWidget);
    window->addDockWidget(Qt::LeftDockWidgetArea, panel);
    ASSERT_TRUE(waitUntil([panel]() { return panel->isVisible() && panel->width() > 0; }));
    panel->setFixedWidth(300);
    ASSERT_TRUE(waitUntil([panel]() { return panel->width() == 300; }));
    const QPointer<QDockWidget> watched(panel);

    window->loadProjectInternal(site);
    closeProgressDialogs();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(window->findChildren<QDockWidget *>().isEmpty());

    // The next panel in that area comes back at the width the area had.
    auto *next = new QDockWidget(QStringLiteral("next"), window.get());
    next->setWidget(new QWidget);
    window->addDockWidget(Qt::LeftDockWidgetArea, next);
    waitUntil([next]() { return next->width() == 300; }, 2000);

    EXPECT_EQ(next->width(), 300);
}

TEST_F(MainWindowTest, UsageEventsOfTheWindow)
{
    const QString site = folder.filePath("site.Kvp");
    writeProject(site);
    QmvUtils::saveRecentProjects({site});
    openWindow();
    const QString platform = QSysInfo::productType();
    const QString platformVersion = QSysInfo::productVersion();
    struct Case
    {
        const char *name;
        std::function<void()> trigger;
        const char *event;
        QVariantMap data;
    };
    const auto action = [this](const char *menu, const char *text) {
        QAction *found = findAction(window.get(), menu, QString::fromLatin1(text));
        EXPECT_NE(found, nullptr) << text;
        return found;
    };
    const auto triggerAnswering = [](QAction *entry, QMessageBox::StandardButton answer) {
        answerNextMessageBox(answer);
        entry->trigger();
        closeProgressDialogs();
    };
    const auto drop = [this]() {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder.filePath("a.ply")), QUrl::fromLocalFile(folder.filePath("b.las"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    };
    const auto clickTile = [this](const char *name, QMessageBox::StandardButton answer) {
        ASSERT_NE(window->startPage(), nullptr);
        auto *tile = window->startPage()->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(tile, nullptr) << name;
        if (answer != QMessageBox::NoButton)
            answerNextMessageBox(answer);
        QTest::mouseClick(tile, Qt::LeftButton);
    };
    const auto recentEntry = [&]() {
        auto *recent = window->menuBar()->findChild<QMenu *>(QStringLiteral("recent_projects"));
        ASSERT_NE(recent, nullptr);
        Q_EMIT recent->aboutToShow();
        ASSERT_FALSE(recent->actions().isEmpty());
        answerNextMessageBox(QMessageBox::No);
        recent->actions().first()->trigger();
        closeProgressDialogs();
    };
    const Case cases[] = {
        {"start page, new", [&]() { clickTile("newProjectTile", QMessageBox::Ok); }, "newProject",
         {{"source", "startup"}}},
        {"start page, open", [&]() { clickTile("openProjectTile", QMessageBox::NoButton); }, "loadProject",
         {{"source", "startup"}}},
        {"start-up", [&]() { window->initProject(QStringList{"korvenda", site}); }, "startup",
         {{"load", true}, {"version", "4.2.1"}, {"platform", platform}, {"platform_version", platformVersion}}},
        {"recent project", recentEntry, "loadProject", {{"source", "menu"}, {"type", "recent"}}},
        {"drop", drop, "loadPointClouds", {{"count", 2}, {"source", "dragDrop"}}},
        {"menu new", [&]() { triggerAnswering(action("project", "New project"), QMessageBox::No); }, "newProject",
         {{"source", "menu"}}},
        {"menu open", [&]() { action("project", "Open")->trigger(); }, "loadProject", {{"source", "menu"}}},
        {"menu save", [&]() { action("project", "Save")->trigger(); }, "saveProject", {{"source", "menu"}}},
        {"prompt yes", [&]() { triggerAnswering(action("project", "New project"), QMessageBox::Yes); },
         "saveProject", {{"source", "exit"}}},
        {"save as", [&]() {
             saveAnswers = QStringList{folder.filePath("copy.Kvp")};
             action("project", "Save as...")->trigger();
             closeProgressDialogs();
         },
         "saveAsProject", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.trigger();
        const QList<QVariantMap> recorded = events(QString::fromLatin1(c.event));
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_EQ(recorded[0], c.data);
    }
}
