#include "tests/view/MainWindowTestSupport.h"

#include "camera/Bundle.h"
#include "crs/FbLoader.h"
#include "crs/HolmvarenCRS.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/common/gui/GuiTestHelpers.h"
#include "view/ImageViewer.h"
#include "view/QmvStartupView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTabWidget>

#include <functional>
#include <map>

using namespace korvenda::test;

namespace {

enum class Tip { None, Status, Tool };

struct MenuEntry
{
    const char *text; // "|" a separator, "> Title" a submenu
    Tip tip;
};

} // namespace

TEST_F(MainWindowTest, MenusHoldTheActionsInOrderWithTheirTextsTipsAndShortcuts)
{
    openWindow();
    const std::vector<std::pair<const char *, std::vector<MenuEntry>>> table = {
        {"Project",
         {{"New project", Tip::Tool}, {"Open", Tip::Status}, {"|", Tip::None}, {"> Recent projects", Tip::None},
          {"|", Tip::None}, {"Save", Tip::Status}, {"Save as...", Tip::Status}, {"|", Tip::None},
          {"Batch processing", Tip::Status}, {"|", Tip::None}, {"Cloud upload", Tip::Status}, {"|", Tip::None},
          {"> Generate report", Tip::None}, {"|", Tip::None}, {"Exit", Tip::None}}},
        {"Images",
         {{"Load images", Tip::Status}, {"Camera parameters", Tip::Status}, {"|", Tip::None},
          {"Extract images from video", Tip::None}}},
        {"Data",
         {{"Load external images", Tip::Status}, {"> Load SLAM data", Tip::None}, {"|", Tip::None},
          {"Load trajectory", Tip::Status}, {"|", Tip::None}, {"Export camera parameters", Tip::None},
          {"Export undistored images", Tip::None}, {"|", Tip::None}, {"Telemetry", Tip::None}, {"|", Tip::None},
          {"Transform project", Tip::None}, {"|", Tip::None}, {"Load CAD", Tip::None},
          {"Save CAD as...", Tip::None}}},
        {"Point cloud", {{"Load", Tip::None}, {"Save as...", Tip::None}}},
        {"Mesh",
         {{"Calculate new regular grid mesh (DSM)", Tip::Status}, {"Calculate new full 3D mesh", Tip::Status},
          {"Triangulate mesh from CAD data", Tip::None}, {"|", Tip::None}, {"Load", Tip::None},
          {"Save as...", Tip::None}}},
        {"Orthophoto",
         {{"Calculate new (top-down)", Tip::None}, {"Calculate new (custom plane)", Tip::None}, {"|", Tip::None},
          {"Load", Tip::None}, {"Save as...", Tip::None}}},
        {"X-ray views", {{"Calculate new X-ray views", Tip::None}}},
        {"Options", {{"Application settings", Tip::None}}},
        {"Help",
         {{"User manual", Tip::None}, {"Online tutorials", Tip::None}, {"Contact support", Tip::None},
          {"Open Korvenda Cloud", Tip::None}, {"|", Tip::None}, {"Check for update...", Tip::None},
          {"About Korvenda", Tip::None}}},
    };
    const QList<QAction *> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), int(table.size()));
    int actionCount = 0;
    for (std::size_t m = 0; m < table.size(); ++m) {
        SCOPED_TRACE(table[m].first);
        EXPECT_EQ(menus[int(m)]->text(), QString::fromUtf8(table[m].first));
        const QList<QAction *> entries = menus[int(m)]->menu()->actions();
        ASSERT_EQ(entries.size(), int(table[m].second.size()));
        for (int i = 0; i < entries.size(); ++i) {
            const MenuEntry &expected = table[m].second[std::size_t(i)];
            QAction *entry = entries[i];
            const QString text = QString::fromUtf8(expected.text);
            SCOPED_TRACE(expected.text);
            if (text == "|") {
                EXPECT_TRUE(entry->isSeparator());
                continue;
            }
            if (text.startsWith("> ")) {
                ASSERT_NE(entry->menu(), nullptr);
                EXPECT_EQ(entry->text(), text.mid(2));
                continue;
            }
            ++actionCount;
            EXPECT_EQ(entry->text(), text);
            EXPECT_TRUE(entry->icon().isNull());
            EXPECT_EQ(!entry->statusTip().isEmpty(), expected.tip == Tip::Status);
        }
    }
    auto *reports = window->menuBar()->findChild<QMenu *>("generate_report");
    auto *slam = window->menuBar()->findChild<QMenu *>("load_slam_data");
    ASSERT_NE(reports, nullptr);
    ASSERT_NE(slam, nullptr);
    actionCount += reports->actions().size() + slam->actions().size();
    EXPECT_EQ(actionCount, 40);
    EXPECT_EQ(reports->actions().at(0)->statusTip(), "Generate a pdf report of your current project.");
    EXPECT_TRUE(reports->toolTipsVisible());

    const std::vector<std::tuple<const char *, const char *, QKeySequence::StandardKey>> shortcuts = {
        {"project", "New project", QKeySequence::New},   {"project", "Open", QKeySequence::Open},
        {"project", "Save", QKeySequence::Save},         {"project", "Save as...", QKeySequence::SaveAs},
        {"project", "Exit", QKeySequence::Quit},
    };
    for (const auto &[menu, text, key] : shortcuts) {
        QAction *action = findAction(window.get(), menu, text);
        ASSERT_NE(action, nullptr) << text;
        EXPECT_EQ(action->shortcuts(), QKeySequence::keyBindings(key)) << text;
    }
    EXPECT_EQ(findAction(window.get(), "project", "New project")->toolTip(), "Create new project");
    EXPECT_EQ(findAction(window.get(), "project", "Batch processing")->statusTip(),
              "Run multi-step batch processing routine");
    EXPECT_TRUE(findAction(window.get(), "mesh", "Calculate new regular grid mesh (DSM)")->shortcut().isEmpty());
}

TEST_F(MainWindowTest, RefreshMenusFollowsTheProjectAndTheCurrentTab)
{
    openWindow();
    const std::shared_ptr<HolmvarenProject> project = window->currentProject();
    QTabWidget *tabs = window->mainTabWidget();
    const auto enabled = [this](const char *menu, const char *text) {
        return findAction(window.get(), menu, text)->isEnabled();
    };
    struct Expect
    {
        const char *menu;
        const char *text;
        bool on;
    };
    const auto check = [&](const char *stage, const std::vector<Expect> &actions, const QStringList &tabNames) {
        SCOPED_TRACE(stage);
        window->refreshMenus();
        for (const Expect &e : actions)
            EXPECT_EQ(enabled(e.menu, e.text), e.on) << e.menu << " / " << e.text;
        EXPECT_EQ(enabledTabs(tabs), tabNames);
    };
    const auto reports = [&]() {
        auto *menu = window->menuBar()->findChild<QMenu *>("generate_report");
        for (QAction *action : menu->actions())
            EXPECT_TRUE(action->isEnabled());
    };

    check("empty",
          {{"project", "Batch processing", false}, {"data", "Telemetry", false},
           {"data", "Export camera parameters", false}, {"data", "Export undistored images", false},
           {"project", "Cloud upload", false}, {"mesh", "Calculate new full 3D mesh", false},
           {"mesh", "Calculate new regular grid mesh (DSM)", false}, {"dof", "Calculate new (top-down)", false},
           {"xray", "Calculate new X-ray views", false}, {"data", "Transform project", false},
           {"point_cloud", "Save as...", false}, {"images", "Load images", true}, {"project", "Open", true}},
          {"Images"});
    reports();

    // Images loaded but not aligned.
    Bundle &bundle = *project->imageSet()->bundle();
    Bundle::View view;
    view.image_path = "a.jpg";
    view.id_view = 0;
    bundle.views[0] = view;
    check("images",
          {{"project", "Batch processing", true}, {"data", "Telemetry", true},
           {"data", "Export camera parameters", false}, {"data", "Export undistored images", true},
           {"mesh", "Calculate new full 3D mesh", false}},
          {"Images"});

    // Aligned: the view has a pose and intrinsics.
    bundle.poses[0] = Pose();
    bundle.intrinsics[0] = CameraIntrinsicParameters();
    check("aligned",
          {{"data", "Export camera parameters", true}, {"mesh", "Calculate new full 3D mesh", true},
           {"mesh", "Calculate new regular grid mesh (DSM)", false}, {"data", "Transform project", true}},
          {"Images"});

    // Two clouds shown on the cloud tab, then one.
    auto first = std::make_shared<HolmvarenPointCloud>();
    auto second = std::make_shared<HolmvarenPointCloud>();
    project->attachPointCloud(first, true);
    project->attachPointCloud(second, true);
    window->refreshMenus();
    tabs->setCurrentIndex(2);
    check("two clouds shown",
          {{"point_cloud", "Save as...", false}, {"mesh", "Calculate new regular grid mesh (DSM)", true},
           {"dof", "Calculate new (top-down)", true}, {"xray", "Calculate new X-ray views", true},
           {"project", "Cloud upload", true}},
          {"Images", "CAD", "Clouds"});
    second->rendered = false;
    check("one cloud shown", {{"point_cloud", "Save as...", true}, {"mesh", "Save as...", false}},
          {"Images", "CAD", "Clouds"});
    tabs->setCurrentIndex(0);
    check("another tab", {{"point_cloud", "Save as...", false}}, {"Images", "CAD", "Clouds"});
}

TEST_F(MainWindowTest, ActionsWhoseWorkComesLaterStandDisabled)
{
    QmvHolmvaren::setAllActionsBuiltForTesting(false);
    openWindow();
    for (const char *text : {"New project", "Open", "Save", "Save as...", "Exit"})
        EXPECT_TRUE(findAction(window.get(), "project", text)->isEnabled()) << text;
    for (const auto &[menu, text] : std::vector<std::pair<const char *, const char *>>{
             {"images", "Load images"}, {"options", "Application settings"}, {"help", "About Korvenda"}})
        EXPECT_FALSE(findAction(window.get(), menu, text)->isEnabled()) << text;
}

TEST_F(MainWindowTest, DisablingTheCurrentTabKeepsItAndEmitsNothing)
{
    openWindow();
    const std::shared_ptr<HolmvarenProject> project = window->currentProject();
    QTabWidget *tabs = window->mainTabWidget();
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    project->attachPointCloud(cloud, true);
    window->refreshMenus();
    tabs->setCurrentIndex(2);
    QSignalSpy changes(tabs, &QTabWidget::currentChanged);
    project->removePointClouds({cloud});
    window->refreshMenus();
    EXPECT_FALSE(tabs->isTabEnabled(2));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(MainWindowTest, StartPageLivesUntilTheFirstTabChange)
{
    openWindow();
    QStackedLayout *views = window->viewLayout();
    ASSERT_NE(window->startPage(), nullptr);
    EXPECT_EQ(views->currentWidget(), window->startPage());
    EXPECT_EQ(window->mainTabWidget()->currentIndex(), 0);
    saveScreenshot(window.get(), "start-page");

    auto cloud = std::make_shared<HolmvarenPointCloud>();
    window->currentProject()->attachPointCloud(cloud, true);
    window->refreshMenus();
    EXPECT_EQ(views->currentWidget(), window->startPage()) << "refreshing menus keeps the start page";
    window->mainTabWidget()->setCurrentIndex(2);
    EXPECT_EQ(views->indexOf(window->startPage()), -1);
    EXPECT_EQ(views->currentWidget(), window->threeDViewWidget());
    window->mainTabWidget()->setCurrentIndex(0);
    EXPECT_EQ(views->currentWidget(), window->imageViewerWidget());
    EXPECT_EQ(views->indexOf(window->startPage()), -1);
}

TEST_F(MainWindowTest, CoordinateSystemLineShowsAbbreviationsOnlyWhenTheyDifferFromTheNames)
{
    openWindow();
    // A new project has no CRS: the axes are those of the display unit, named by their letters.
    EXPECT_EQ(window->coordinateSystemLabel()->text(),
              "Coordinate system: Local coordinate system\nAxes: X, Y, Z Unit: m");
    auto *exportButton = window->findChild<QPushButton *>("exportCrsButton");
    ASSERT_NE(exportButton, nullptr);
    EXPECT_FALSE(exportButton->isEnabled());

    ASSERT_TRUE(crs::loadEpsgDatabase());
    window->currentProject()->setCoordinateSystem(HolmvarenCRS::fromAuthorityCode("EPSG", "32633"));
    const QStringList lines = window->coordinateSystemLabel()->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Coordinate system: WGS 84 / UTM zone 33N")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Axes: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QRegularExpression(" \\([^,]+,[^,]+,[^,]+\\) Unit: m$"))) << lines[1].toStdString();
    EXPECT_TRUE(exportButton->isEnabled());
}
