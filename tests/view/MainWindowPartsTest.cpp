#include "tests/view/MainWindowTestSupport.h"

#include "core/OpenGlSupport.h"
#include "tests/common/gui/GuiTestHelpers.h"
#include "view/HolViewModel.h"
#include "view/ImageViewer.h"
#include "view/QmvMetaTypes.h"
#include "view/QmvRecentProjects.h"
#include "view/QmvRenderArea.h"
#include "view/QmvStartupView.h"
#include "view/QmvViewerToolbar.h"

#include <QAction>
#include <QColor>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace korvenda::test;

namespace {

QMimeData *urls(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> list;
    for (const QString &path : paths)
        list << QUrl::fromLocalFile(path);
    data->setUrls(list);
    return data;
}

} // namespace

TEST_F(MainWindowTest, OnlyDragsWithALowerCasePlyFileAreAccepted)
{
    openWindow();
    const std::vector<std::pair<QStringList, bool>> cases = {
        {{"/data/a.ply"}, true},
        {{"/data/a.PLY"}, false},
        {{"/data/a.las"}, false},
        {{"/data/a.las", "/data/b.ply"}, true},
    };
    for (const auto &[paths, accepted] : cases) {
        SCOPED_TRACE(paths.join(' ').toStdString());
        std::unique_ptr<QMimeData> data(urls(paths));
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(window.get(), &event);
        EXPECT_EQ(event.isAccepted(), accepted);
    }
}

TEST_F(MainWindowTest, ThreeDViewsNeedOpenGlOrShowTheNotice)
{
    // Its own CTest entry runs it again with Mesa held at OpenGL 3.1.
    const bool heldAt31 = qgetenv("MESA_GL_VERSION_OVERRIDE") == "3.1";
    openWindow();
    QWidget *view = window->threeDViewWidget();
    if (heldAt31) {
        EXPECT_FALSE(SysUtils::isOpenGlUsable());
    }
    if (SysUtils::isOpenGlUsable()) {
        auto *area = qobject_cast<QmvRenderArea *>(view);
        ASSERT_NE(area, nullptr);
        window->mainTabWidget()->setTabEnabled(2, true);
        window->mainTabWidget()->setCurrentIndex(2);
        ASSERT_TRUE(waitUntil([area]() { return area->isVisible(); }));
        const QImage frame = area->grabFramebuffer();
        saveScreenshot(window.get(), "clouds");
        EXPECT_EQ(QColor(frame.pixel(frame.width() / 2, frame.height() / 2)), QColor(0x16, 0x28, 0x30));
        return;
    }
    const QList<QLabel *> labels = window->findChildren<QLabel *>("noOpenGlLabel");
    ASSERT_EQ(labels.size(), 3);
    for (QLabel *label : labels)
        EXPECT_EQ(label->text(), "OpenGL 3.2 or above is required. Please update your graphics card drivers and "
                                 "restart application.");
    EXPECT_EQ(view, labels.value(0));
    window->mainTabWidget()->setCurrentIndex(2);
    saveScreenshot(window.get(), "no-opengl");
    // The CAD tab has no view without OpenGL: the stack stays where it was.
    window->mainTabWidget()->setCurrentIndex(0);
    QWidget *before = window->viewLayout()->currentWidget();
    window->mainTabWidget()->setTabEnabled(1, true);
    window->mainTabWidget()->setCurrentIndex(1);
    EXPECT_EQ(window->viewLayout()->currentWidget(), before);
}

TEST(ImageViewer, FirstPageIsAnnouncedOnceAndButtonsStayExclusive)
{
    registerMetaTypes();
    // The viewer takes the pages, buttons and tools over.
    QWidget *pages[3] = {new QWidget, new QWidget, new QWidget};
    QPushButton *buttons[3] = {new QPushButton, new QPushButton, new QPushButton};
    auto *tool = new QPushButton;
    ImageViewer viewer({{buttons[0], pages[0]}, {buttons[1], pages[1]}, {buttons[2], pages[2]}},
                       {{pages[1], {tool}}});
    QSignalSpy changes(&viewer, &ImageViewer::currentChanged);
    viewer.resize(400, 300);
    viewer.show();
    EXPECT_EQ(changes.count(), 0) << "the first announcement is queued";
    ASSERT_TRUE(waitUntil([&]() { return changes.count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<QPushButton *>(), buttons[0]);
    EXPECT_EQ(viewer.currentPage(), pages[0]);
    EXPECT_FALSE(viewer.secondaryToolbar(pages[1])->isVisible());

    for (int click : {1, 1, 2}) {
        buttons[click]->click();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(buttons[i]->isChecked(), i == click) << "click " << click << " button " << i;
        EXPECT_EQ(viewer.currentPage(), pages[click]);
        EXPECT_EQ(changes.last()[0].value<QPushButton *>(), buttons[click]);
        EXPECT_EQ(viewer.secondaryToolbar(pages[1])->isVisible(), click == 1);
    }
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(pages[2]->geometry().size(), viewer.size()) << "the current page fills the viewer";
}

namespace {

template <typename T>
struct ViewOption
{
    const char *name;
    T initial;
    T other;
    T (HolViewModel::*value)() const;
    void (HolViewModel::*set)(T);
    void (HolViewModel::*setEnabled)(bool);
    void (HolViewModel::*changed)(T, bool);
};

// The setter rule: a value changes only while enabled and when it differs;
// every change of value or flag is announced with (value, enabled).
template <typename T>
void checkViewOption(const ViewOption<T> &option)
{
    SCOPED_TRACE(option.name);
    HolViewModel model;
    QSignalSpy changes(&model, option.changed);
    EXPECT_EQ((model.*option.value)(), option.initial);
    (model.*option.set)(option.initial);
    (model.*option.set)(option.other);
    (model.*option.setEnabled)(false);
    (model.*option.set)(option.initial);
    (model.*option.setEnabled)(false);
    (model.*option.setEnabled)(true);
    EXPECT_EQ((model.*option.value)(), option.other);
    ASSERT_EQ(changes.count(), 3);
    const bool enabled[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[i][0].value<T>(), option.other) << i;
        EXPECT_EQ(changes[i][1].toBool(), enabled[i]) << i;
    }
}

} // namespace

TEST(HolViewModel, EveryOptionStartsAsBuiltAndFollowsTheSetterRule)
{
    registerMetaTypes();
    using M = HolViewModel;
    const ViewOption<bool> flags[] = {
        {"point snapping", false, true, &M::pointSnapping, &M::setPointSnapping, &M::setPointSnappingEnabled,
         &M::PointSnappingChanged},
        {"cameras", false, true, &M::renderCameras, &M::setRenderCameras, &M::setRenderCamerasEnabled,
         &M::RenderCamerasChanged},
        {"all", false, true, &M::renderAll, &M::setRenderAll, &M::setRenderAllEnabled, &M::RenderAllChanged},
        {"top-down", false, true, &M::renderTopDown, &M::setRenderTopDown, &M::setRenderTopDownEnabled,
         &M::RenderTopDownChanged},
        {"bounding box", false, true, &M::renderBoundingBox, &M::setRenderBoundingBox,
         &M::setRenderBoundingBoxEnabled, &M::RenderBoundingBoxChanged},
        {"free flight", false, true, &M::renderFreeFlight, &M::setRenderFreeFlight, &M::setRenderFreeFlightEnabled,
         &M::RenderFreeFlightChanged},
        {"orbital animation", false, true, &M::renderOrbitalAnimation, &M::setRenderOrbitalAnimation,
         &M::setRenderOrbitalAnimationEnabled, &M::RenderOrbitalAnimationChanged},
        {"combo", false, true, &M::renderCombo, &M::setRenderCombo, &M::setRenderComboEnabled,
         &M::RenderComboChanged},
        {"grid", false, true, &M::renderGrid, &M::setRenderGrid, &M::setRenderGridEnabled, &M::RenderGridChanged},
        {"wire only", false, true, &M::renderWireOnly, &M::setRenderWireOnly, &M::setRenderWireOnlyEnabled,
         &M::RenderWireOnlyChanged},
        {"shading", false, true, &M::renderShading, &M::setRenderShading, &M::setRenderShadingEnabled,
         &M::RenderShadingChanged},
        {"ortho mode", false, true, &M::renderOrthoMode, &M::setRenderOrthoMode, &M::setRenderOrthoModeEnabled,
         &M::RenderOrthoModeChanged},
        {"texture", true, false, &M::renderTexture, &M::setRenderTexture, &M::setRenderTextureEnabled,
         &M::RenderTextureChanged},
        {"contours text", false, true, &M::renderContoursText, &M::setRenderContoursText,
         &M::setRenderContoursTextEnabled, &M::RenderContoursTextChanged},
    };
    for (const auto &option : flags)
        checkViewOption(option);
    checkViewOption(ViewOption<float>{"point size", 1.0f, 2.5f, &M::renderPointSize, &M::setRenderPointSize,
                                      &M::setRenderPointSizeEnabled, &M::RenderPointSizeChanged});
    checkViewOption(ViewOption<SelectionState>{"point selection", NoSelection, DeselectPoints,
                                               &M::pointSelectionState, &M::setPointSelectionState,
                                               &M::setPointSelectionStateEnabled, &M::PointSelectionStateChanged});
}

TEST_F(MainWindowTest, StartPageListsFiltersRemovesAndOpensRecentProjects)
{
    const QString kept = folder.filePath("Harbour.Kvp");
    writeFile(kept, "x");
    const QString gone = folder.filePath("quarry.Kvp");
    const QString noFolder = folder.filePath("nowhere/road.Kvp");
    QmvUtils::saveRecentProjects({kept, gone, noFolder});

    QmvStartupView page;
    page.resize(1000, 700);
    page.show();
    const auto &labels = page.labels();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_FALSE(labels[kept]->text().contains("<s>"));
    EXPECT_TRUE(labels[gone]->text().contains("<s>"));
    EXPECT_EQ(labels[gone]->toolTip(), "File does not exist");
    EXPECT_TRUE(labels[gone]->findChild<QAction *>("openFileLocation")->isEnabled());
    EXPECT_FALSE(labels[noFolder]->findChild<QAction *>("openFileLocation")->isEnabled());
    saveScreenshot(&page, "start-page");

    for (const QString &text : {QStringLiteral("HARBOUR"), QStringLiteral("harbour")}) {
        page.filterProjects(text);
        EXPECT_TRUE(labels[kept]->isVisible());
        EXPECT_FALSE(labels[gone]->isVisible());
    }
    page.filterProjects(QString());
    EXPECT_TRUE(labels[gone]->isVisible());

    labels[gone]->findChild<QAction *>("removeFromList")->trigger();
    EXPECT_FALSE(labels.contains(gone));
    EXPECT_EQ(QmvUtils::recentProjects(-1), QStringList({kept, noFolder}));

    QStringList order;
    QObject::connect(&page, qOverload<const QString &>(&QmvStartupView::openProject),
                     [&](const QString &path) { order << path << QString::number(events("loadProject").size()); });
    page.findChild<QLineEdit *>("searchField")->setText("road");
    QTest::mouseClick(labels[noFolder], Qt::LeftButton);
    EXPECT_EQ(order, QStringList({noFolder, "0"})) << "the request goes out before the event";
    ASSERT_EQ(events("loadProject").size(), 1);
    EXPECT_EQ(events("loadProject")[0].value("source"), "startup");
    EXPECT_EQ(events("loadProject")[0].value("type"), "recent");
    EXPECT_EQ(events("loadProject")[0].value("search"), true);
}
