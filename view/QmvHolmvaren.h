#pragma once

#include "crs/CsHandler.h"

#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class HolViewModel;
class HolmvarenProject;
class ImageViewer;
class ProfileViewer;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTabWidget;
class QmvCadTab;
class QmvContoursTab;
class QmvDofRenderArea;
class QmvDofTab;
class QmvImageRenderArea;
class QmvImagesTab;
class QmvMapsRenderArea;
class QmvMeshTab;
class QmvPointCloudTab;
class QmvProfileTab;
class QmvRenderArea;
class QmvStartupView;
class QmvViewerToolbarPushButton;
class QmvVolumesTab;
class QmvXrayRenderAreaAggregator;
class QmvXrayTab;
namespace cad {
class Controller;
}

// The application's main window. It always holds one project and builds its
// tabs and views anew for each project; every project-level command is one of
// its slots. Slots run under a guard: an exception becomes the error popup.
class QmvHolmvaren : public QMainWindow
{
    Q_OBJECT

public:
    // The actions, one member each (QmvHolmvarenActions.h).
    struct Actions;
    // Continuation of a save: true written, false nothing chosen, empty failed or stopped.
    using SaveDone = std::function<void(std::optional<bool>)>;

    explicit QmvHolmvaren(QWidget *parent = nullptr);
    ~QmvHolmvaren() override;

    // Actions whose slots come with later work stand in the menus disabled;
    // tests switch that off to see the enabling rules alone.
    static void setAllActionsBuiltForTesting(bool on);

    const std::shared_ptr<HolmvarenProject> &currentProject() const { return project; }
    bool isProjectFromFile() const { return projectFromFile; }
    QTabWidget *mainTabWidget() const { return mainTabs; }
    QStackedLayout *viewLayout() const { return viewStack; }
    QmvStartupView *startPage() const { return startupView; }
    ImageViewer *imageViewerWidget() const { return imageViewer; }
    QWidget *threeDViewWidget() const { return threeDView; }
    QLabel *coordinateSystemLabel() const { return crsLabel; }
    // initProject over the given command line (the program's name first).
    bool initProject(const QStringList &arguments);
    // The per-process temporary folder new and loading projects start in.
    static QString temporaryDirectory();

public slots:
    void updateWindowTitle();
    void refreshMenus();
    void updateCoordinateSystemInfo();

    void newProject();
    void loadProject();
    void saveProject();
    void saveAsProject();
    void autosave();
    bool loadProjectInternal();
    bool loadProjectInternal(const QString &path);
    // Opens the first project file named among the positional arguments of
    // the application's command line, then records the start-up.
    bool initProject();

    // Entry points of later work; they say so until it lands.
    void loadImages();
    void loadPointCloud();
    void loadPointClouds(const QStringList &paths);
    void openTransformPopup();
    void openCadItemTriangulationDialog();

signals:
    void tabChanged(const QWidget *tab);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Gives a dock widget polished into an emptied dock area the size the area had.
    bool event(QEvent *event) override;

private:
    void createActions();
    void createMenus();
    void rebuildRecentProjectsMenu();
    // Connects action's triggered to body under the slot guard and marks it built.
    void connectAction(QAction *action, const std::function<void()> &body);
    void guarded(const std::function<void()> &body);
    void notYetAvailable(const QString &what);
    void startUpdateCheck();

    void setupProjectViews();
    void checkOpenGlAndBuildViews();
    void createImageViewer();
    void createMainTabs();
    void addMainTab(QWidget *tab, const QString &name);
    void showViewOfTab(int index);
    QmvViewerToolbarPushButton *createViewerToolbarButton(const QString &iconName, const char *tipKey);
    void rebuildCsHandler();

    int askToSaveChanges(const SaveDone &done);
    void loadProject(const QString &path);
    void saveProjectInternal(const SaveDone &done);
    void saveAsProjectInternal(const SaveDone &done, bool showFile);
    void runSaveTask(const QString &path, const SaveDone &done, bool showFile);
    void setProject(std::shared_ptr<HolmvarenProject> loaded);
    QString switchToTemporaryDirectory();
    void installLoadedProject(const QString &path);
    void searchMissingImages();
    QString projectFileFilter(bool withAll) const;

    std::shared_ptr<HolmvarenProject> project;
    CsHandler csHandler;
    std::shared_ptr<cad::Controller> cadController;
    bool projectFromFile = false;
    QMenu *recentProjectsMenu = nullptr;
    std::unique_ptr<Actions> actions;
    QSet<QAction *> builtActions;

    std::unique_ptr<HolViewModel> viewModel;
    std::unique_ptr<HolViewModel> telemetryViewModel;
    std::unique_ptr<HolViewModel> sparseCloudViewModel;
    QmvImagesTab *imagesTab = nullptr;
    QmvPointCloudTab *pointCloudTab = nullptr;
    QmvMeshTab *meshTab = nullptr;
    QmvDofTab *dofTab = nullptr;
    QmvXrayTab *xrayTab = nullptr;
    QmvProfileTab *profileTab = nullptr;
    QmvContoursTab *contoursTab = nullptr;
    QmvVolumesTab *volumesTab = nullptr;
    QmvCadTab *cadTab = nullptr;
    QmvRenderArea *renderArea = nullptr;
    QmvRenderArea *telemetryRenderArea = nullptr;
    QmvRenderArea *sparseCloudRenderArea = nullptr;
    QWidget *threeDView = nullptr;
    QWidget *telemetryView = nullptr;
    QWidget *sparseCloudView = nullptr;
    QmvImageRenderArea *imageRenderArea = nullptr;
    QmvMapsRenderArea *mapsRenderArea = nullptr;
    QmvDofRenderArea *dofRenderArea = nullptr;
    QmvXrayRenderAreaAggregator *xrayRenderAreaAggregator = nullptr;
    ProfileViewer *profileViewer = nullptr;
    ImageViewer *imageViewer = nullptr;
    QmvStartupView *startupView = nullptr;
    QStackedLayout *viewStack = nullptr;
    QTabWidget *mainTabs = nullptr;
    QLabel *crsLabel = nullptr;
    QPushButton *exportCrsButton = nullptr;
    QmvViewerToolbarPushButton *showImagesButton = nullptr;
    QmvViewerToolbarPushButton *showMapsButton = nullptr;
    QmvViewerToolbarPushButton *showTelemetryButton = nullptr;
    QmvViewerToolbarPushButton *showSparseCloudButton = nullptr;
    QMap<Qt::DockWidgetArea, QSize> dockAreaSizes;
};
