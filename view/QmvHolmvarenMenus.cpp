#include "view/QmvHolmvaren.h"

#include "app/services/AbstractEventLogger.h"
#include "camera/Bundle.h"
#include "model/HolmvarenExternalView.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "view/QmvHolmvarenActions.h"
#include "view/QmvRecentProjects.h"
#include "view/QmvTabBase.h"
#include "view/QmvWidget.h"
#include "view/popups/ObjectSelectorModel.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>

namespace {

bool allActionsBuilt = false;

enum class Tip { None, Status, Tool };

struct ActionSpec
{
    QAction *QmvHolmvaren::Actions::*member;
    const char *key;
    Tip tipKind;
    const char *tipKey;
};

} // namespace

void QmvHolmvaren::setAllActionsBuiltForTesting(bool on)
{
    allActionsBuilt = on;
}

void QmvHolmvaren::guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &error) {
        QmvWidget::handleError(error, this);
    }
}

void QmvHolmvaren::connectAction(QAction *action, const std::function<void()> &body)
{
    connect(action, &QAction::triggered, this, [this, body]() { guarded(body); });
    builtActions.insert(action);
}

void QmvHolmvaren::createActions()
{
    using A = Actions;
    static const ActionSpec specs[] = {
        {&A::newProject, QT_TR_NOOP("new_project"), Tip::Tool, QT_TR_NOOP("create_new_project_tip")},
        {&A::open, QT_TR_NOOP("open"), Tip::Status, QT_TR_NOOP("open_existing_file_tip")},
        {&A::save, QT_TR_NOOP("save"), Tip::Status, QT_TR_NOOP("save_project_tip")},
        {&A::saveAs, QT_TR_NOOP("save_as"), Tip::Status, QT_TR_NOOP("save_project_as_tip")},
        {&A::batchProcessing, QT_TR_NOOP("batch_processing"), Tip::Status, QT_TR_NOOP("batch_processing_tip")},
        {&A::cloudUpload, QT_TR_NOOP("cloud_upload"), Tip::Status, QT_TR_NOOP("cloud_upload_tip")},
        {&A::generalProjectReport, QT_TR_NOOP("general_project_report"), Tip::Status,
         QT_TR_NOOP("generate_report_tip")},
        {&A::measurementsReport, QT_TR_NOOP("measurements_report"), Tip::None, nullptr},
        {&A::exit, QT_TR_NOOP("exit"), Tip::None, nullptr},
        {&A::loadImages, QT_TR_NOOP("load_images"), Tip::Status, QT_TR_NOOP("load_images_tip")},
        {&A::openCameraParameters, QT_TR_NOOP("open_camera_parameters"), Tip::Status,
         QT_TR_NOOP("open_camera_parameters_tip")},
        {&A::extractImagesFromVideo, QT_TR_NOOP("extract_images_from_video"), Tip::None, nullptr},
        {&A::loadExternalImages, QT_TR_NOOP("load_external_images"), Tip::Status,
         QT_TR_NOOP("load_external_images_tip")},
        {&A::loadChcnavSlamData, QT_TR_NOOP("load_chcnav_slam_data"), Tip::None, nullptr},
        {&A::loadTrajectory, QT_TR_NOOP("load_trajectory"), Tip::Status, QT_TR_NOOP("load_trajectory_tip")},
        {&A::exportCameras, QT_TR_NOOP("export_cameras"), Tip::None, nullptr},
        {&A::exportUndistortedImages, QT_TR_NOOP("export_undistorted_images"), Tip::None, nullptr},
        {&A::telemetry, QT_TR_NOOP("telemetry"), Tip::None, nullptr},
        {&A::transformProject, QT_TR_NOOP("transform_project"), Tip::None, nullptr},
        {&A::loadGeom, QT_TR_NOOP("load_geom"), Tip::None, nullptr},
        {&A::saveGeomAs, QT_TR_NOOP("save_geom_as"), Tip::None, nullptr},
        {&A::loadPointCloud, QT_TR_NOOP("load"), Tip::None, nullptr},
        {&A::saveAsPointCloud, QT_TR_NOOP("save_as"), Tip::None, nullptr},
        {&A::calculateNewDsm, QT_TR_NOOP("calculate_new_dsm"), Tip::Status, QT_TR_NOOP("calculate_new_dsm_tip")},
        {&A::calculateNewMesh, QT_TR_NOOP("calculate_new_mesh"), Tip::Status, QT_TR_NOOP("calculate_new_mesh_tip")},
        {&A::triangulateMesh, QT_TR_NOOP("triangulate_mesh"), Tip::None, nullptr},
        {&A::loadMesh, QT_TR_NOOP("load"), Tip::None, nullptr},
        {&A::saveAsMesh, QT_TR_NOOP("save_as"), Tip::None, nullptr},
        {&A::calculateNewDof, QT_TR_NOOP("calculate_new_dof"), Tip::None, nullptr},
        {&A::calculateNewOrthoplane, QT_TR_NOOP("calculate_new_orthoplane"), Tip::None, nullptr},
        {&A::loadDof, QT_TR_NOOP("load"), Tip::None, nullptr},
        {&A::saveAsDof, QT_TR_NOOP("save_as"), Tip::None, nullptr},
        {&A::calculateNewXray, QT_TR_NOOP("calculate_new_xray"), Tip::None, nullptr},
        {&A::settings, QT_TR_NOOP("settings"), Tip::None, nullptr},
        {&A::userManual, QT_TR_NOOP("user_manual"), Tip::None, nullptr},
        {&A::onlineTutorials, QT_TR_NOOP("online_tutorials"), Tip::None, nullptr},
        {&A::contactSupport, QT_TR_NOOP("contact_support"), Tip::None, nullptr},
        {&A::openCloud, QT_TR_NOOP("open_cloud"), Tip::None, nullptr},
        {&A::checkForUpdates, QT_TR_NOOP("check_for_updates"), Tip::None, nullptr},
        {&A::aboutApp, QT_TR_NOOP("about_app"), Tip::None, nullptr},
    };
    actions = std::make_unique<Actions>();
    for (const ActionSpec &spec : specs) {
        auto *action = new QAction(tr(spec.key), this);
        action->setObjectName(QString::fromLatin1(spec.key));
        if (spec.tipKind == Tip::Tool)
            action->setToolTip(tr(spec.tipKey));
        else if (spec.tipKind == Tip::Status)
            action->setStatusTip(tr(spec.tipKey));
        (*actions).*(spec.member) = action;
    }
    Actions &a = *actions;
    a.newProject->setShortcut(QKeySequence::New);
    a.open->setShortcuts(QKeySequence::Open);
    a.save->setShortcuts(QKeySequence::Save);
    a.saveAs->setShortcuts(QKeySequence::SaveAs);
    a.exit->setShortcuts(QKeySequence::Quit);

    const auto logMenuEvent = [](QAction *action, const char *event) {
        connect(action, &QAction::triggered, action, [event]() {
            SQLITEEventLogger::instance().logEvent(QString::fromLatin1(event),
                                                   {{QStringLiteral("source"), QStringLiteral("menu")}});
        });
    };
    connectAction(a.newProject, [this]() { newProject(); });
    logMenuEvent(a.newProject, "newProject");
    connectAction(a.open, [this]() { loadProject(); });
    logMenuEvent(a.open, "loadProject");
    connectAction(a.save, [this]() { saveProject(); });
    connectAction(a.saveAs, [this]() { saveAsProject(); });
    connectAction(a.exit, [this]() { close(); });
    // Camera parameters come with the calibration dialog; its event stays with its action.
    logMenuEvent(a.openCameraParameters, "showCameraParameters");
}

void QmvHolmvaren::createMenus()
{
    Actions &a = *actions;
    QMenuBar *bar = menuBar();
    const auto menu = [this, bar](const char *key) {
        QMenu *m = bar->addMenu(tr(key));
        m->setObjectName(QString::fromLatin1(key));
        m->setToolTipsVisible(true);
        return m;
    };
    QMenu *projectMenu = menu(QT_TR_NOOP("project"));
    projectMenu->addActions({a.newProject, a.open});
    projectMenu->addSeparator();
    recentProjectsMenu = projectMenu->addMenu(tr("recent_projects"));
    recentProjectsMenu->setObjectName(QStringLiteral("recent_projects"));
    connect(recentProjectsMenu, &QMenu::aboutToShow, this, &QmvHolmvaren::rebuildRecentProjectsMenu);
    projectMenu->addSeparator();
    projectMenu->addActions({a.save, a.saveAs});
    projectMenu->addSeparator();
    projectMenu->addAction(a.batchProcessing);
    projectMenu->addSeparator();
    projectMenu->addAction(a.cloudUpload);
    projectMenu->addSeparator();
    QMenu *reports = projectMenu->addMenu(tr("generate_report"));
    reports->setObjectName(QStringLiteral("generate_report"));
    reports->setToolTipsVisible(true);
    reports->addActions({a.generalProjectReport, a.measurementsReport});
    projectMenu->addSeparator();
    projectMenu->addAction(a.exit);

    QMenu *images = menu(QT_TR_NOOP("images"));
    images->addActions({a.loadImages, a.openCameraParameters});
    images->addSeparator();
    images->addAction(a.extractImagesFromVideo);

    QMenu *data = menu(QT_TR_NOOP("data"));
    data->addAction(a.loadExternalImages);
    QMenu *slam = data->addMenu(tr("load_slam_data"));
    slam->setObjectName(QStringLiteral("load_slam_data"));
    slam->setToolTipsVisible(true);
    slam->addAction(a.loadChcnavSlamData);
    data->addSeparator();
    data->addAction(a.loadTrajectory);
    data->addSeparator();
    data->addActions({a.exportCameras, a.exportUndistortedImages});
    data->addSeparator();
    data->addAction(a.telemetry);
    data->addSeparator();
    data->addAction(a.transformProject);
    data->addSeparator();
    data->addActions({a.loadGeom, a.saveGeomAs});

    QMenu *cloud = menu(QT_TR_NOOP("point_cloud"));
    cloud->addActions({a.loadPointCloud, a.saveAsPointCloud});

    QMenu *mesh = menu(QT_TR_NOOP("mesh"));
    mesh->addActions({a.calculateNewDsm, a.calculateNewMesh, a.triangulateMesh});
    mesh->addSeparator();
    mesh->addActions({a.loadMesh, a.saveAsMesh});

    QMenu *dof = menu(QT_TR_NOOP("dof"));
    dof->addActions({a.calculateNewDof, a.calculateNewOrthoplane});
    dof->addSeparator();
    dof->addActions({a.loadDof, a.saveAsDof});

    menu(QT_TR_NOOP("xray"))->addAction(a.calculateNewXray);
    menu(QT_TR_NOOP("options"))->addAction(a.settings);

    QMenu *help = menu(QT_TR_NOOP("help"));
    help->addActions({a.userManual, a.onlineTutorials, a.contactSupport, a.openCloud});
    help->addSeparator();
    help->addActions({a.checkForUpdates, a.aboutApp});
}

void QmvHolmvaren::rebuildRecentProjectsMenu()
{
    recentProjectsMenu->clear();
    recentProjectsMenu->setToolTipsVisible(true);
    const QStringList paths = QmvUtils::recentProjects(10);
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        QAction *entry = recentProjectsMenu->addAction(QStringLiteral("%1 %2").arg(i + 1).arg(path));
        if (!QFileInfo::exists(path)) {
            QFont font = entry->font();
            font.setStrikeOut(true);
            entry->setFont(font);
        }
        connect(entry, &QAction::triggered, this, [this, path]() {
            guarded([this, path]() {
                SQLITEEventLogger::instance().logEvent(
                    QStringLiteral("loadProject"),
                    {{QStringLiteral("source"), QStringLiteral("menu")}, {QStringLiteral("type"), QStringLiteral("recent")}});
                loadProject(path);
            });
        });
    }
}

void QmvHolmvaren::refreshMenus()
{
    if (!project || !actions || !mainTabs)
        return;
    Actions &a = *actions;
    const auto pointClouds = project->pointClouds();
    const auto meshes = project->meshes();
    const auto dofs = project->dofs();
    const auto profiles = project->profiles();
    const auto contours = project->contourLines();
    const auto volumes = project->volumes();
    const auto xrays = project->xrays();
    const auto groups = project->externalViewGroups();
    const auto trajectories = project->trajectories();
    const std::shared_ptr<HolmvarenGeometryData> geometry = project->geometryData();
    const std::shared_ptr<HolmvarenImageSet> imageSet = project->imageSet();
    const bool cadData = geometry && !geometry->isEmpty();
    const bool hasImages = !imageSet->imageFileNames().isEmpty();
    const bool oriented = imageSet->isOriented();
    const bool hasViews = imageSet->bundle() && !imageSet->bundle()->views.empty();
    const bool sphericalGroup = std::any_of(groups.begin(), groups.end(), [](const auto &group) {
        const auto &views = group->externalViews();
        return std::any_of(views.begin(), views.end(), [](const auto &view) {
            return dynamic_cast<const HolmvarenExternalView::EmbeddedSphericalImage *>(view->image()) != nullptr;
        });
    });
    QWidget *current = mainTabs->currentWidget();

    const auto set = [this](QAction *action, bool rule) {
        action->setEnabled(rule && (allActionsBuilt || builtActions.contains(action)));
    };
    for (QAction *action : findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->parent() == this && action->menu() == nullptr)
            set(action, true);
    }
    set(a.batchProcessing, hasImages);
    set(a.telemetry, hasImages);
    set(a.exportCameras, oriented);
    set(a.exportUndistortedImages, hasViews);
    set(a.cloudUpload, cadData || !pointClouds.empty() || !meshes.empty() || !dofs.empty() || !profiles.empty()
                           || !volumes.empty() || sphericalGroup);
    set(a.calculateNewDof, !pointClouds.empty() || !meshes.empty());
    set(a.calculateNewOrthoplane, !pointClouds.empty() || !meshes.empty());
    set(a.calculateNewMesh, !pointClouds.empty() || oriented);
    set(a.calculateNewDsm, !pointClouds.empty());
    set(a.calculateNewXray, !pointClouds.empty());
    set(a.saveAsPointCloud, current == pointCloudTab && project->renderedPointClouds().size() == 1);
    set(a.saveAsMesh, current == meshTab && project->renderedMeshes().size() == 1);
    set(a.saveAsDof, current == dofTab && project->renderedDofs().size() == 1);
    set(a.transformProject, ObjectSelectorModel::hasTransformableObjects(*project));

    const int index = mainTabs->currentIndex();
    const QSignalBlocker blocker(mainTabs);
    const auto enableTab = [this](QWidget *tab, bool on) { mainTabs->setTabEnabled(mainTabs->indexOf(tab), on); };
    enableTab(pointCloudTab, !pointClouds.empty() || !groups.empty() || !trajectories.empty() || cadData);
    enableTab(meshTab, !meshes.empty() || !groups.empty() || !trajectories.empty());
    enableTab(dofTab, !dofs.empty() || !volumes.empty() || !profiles.empty() || !contours.empty() || cadData);
    enableTab(xrayTab, !xrays.empty());
    enableTab(profileTab, !profiles.empty());
    enableTab(contoursTab, !contours.empty());
    enableTab(volumesTab, !volumes.empty());
    enableTab(cadTab, !pointClouds.empty() || !meshes.empty() || cadData);
    if (index != -1)
        mainTabs->setCurrentIndex(index);
}
