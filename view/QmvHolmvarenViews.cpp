#include "view/QmvHolmvaren.h"

#include "app/services/HolOptions.h"
#include "core/OpenGlSupport.h"
#include "crs/CrsUtils.h"
#include "crs/HolmvarenCRS.h"
#include "camera/Bundle.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "view/HolViewModel.h"
#include "view/ImageViewer.h"
#include "view/QmvDrawing.h"
#include "view/QmvRenderArea.h"
#include "view/QmvStartupView.h"
#include "view/QmvTabBase.h"
#include "view/QmvTwoDViews.h"
#include "view/QmvViewerToolbar.h"
#include "view/cad/Controller.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTabIconSize = 32;

// Keeps the select and deselect buttons of a view in step with its model.
void wireSelectionButtons(HolViewModel *model, QPushButton *select, QPushButton *deselect)
{
    QObject::connect(model, &HolViewModel::PointSelectionStateChanged, select,
                     [select, deselect](SelectionState state, bool enabled) {
                         const QSignalBlocker blockSelect(select);
                         const QSignalBlocker blockDeselect(deselect);
                         select->setChecked(state == SelectPoints);
                         select->setEnabled(enabled);
                         deselect->setChecked(state == DeselectPoints);
                         deselect->setEnabled(enabled);
                     });
    QObject::connect(select, &QPushButton::toggled, model,
                     [model](bool checked) { model->setPointSelectionState(checked ? SelectPoints : NoSelection); });
    QObject::connect(deselect, &QPushButton::toggled, model, [model](bool checked) {
        model->setPointSelectionState(checked ? DeselectPoints : NoSelection);
    });
}

} // namespace

void QmvHolmvaren::rebuildCsHandler()
{
    csHandler = CsHandler(*project->coordinateSystem(), HolOptions::unitsHandler());
}

void QmvHolmvaren::setupProjectViews()
{
    cadController = std::make_shared<cad::Controller>(project);
    // The landed controller follows the CAD data's layers itself; it has no refresh to call.
    connect(cadController.get(), &cad::Controller::currentItemChanged, this,
            &QmvHolmvaren::openCadItemTriangulationDialog);

    viewModel = std::make_unique<HolViewModel>();
    telemetryViewModel = std::make_unique<HolViewModel>();
    sparseCloudViewModel = std::make_unique<HolViewModel>();

    HolmvarenProject *p = project.get();
    connect(p, &HolmvarenProject::projectNameChanged, this, &QmvHolmvaren::updateWindowTitle);
    connect(p, &HolmvarenProject::projectPathChanged, this, &QmvHolmvaren::updateWindowTitle);
    connect(p, &HolmvarenProject::projectionChanged, this, &QmvHolmvaren::rebuildCsHandler);
    rebuildCsHandler();

    auto *splitter = new QSplitter;
    xrayRenderAreaAggregator = new QmvXrayRenderAreaAggregator(project);

    imagesTab = new QmvImagesTab(csHandler, project, this);
    pointCloudTab = new QmvPointCloudTab(csHandler, cadController, project, this);
    meshTab = new QmvMeshTab(csHandler, cadController, project, this);
    dofTab = new QmvDofTab(csHandler, project, this);
    xrayTab = new QmvXrayTab(csHandler, project, xrayRenderAreaAggregator, this);
    profileTab = new QmvProfileTab(project, this);
    contoursTab = new QmvContoursTab(csHandler, project, viewModel.get(), this);
    volumesTab = new QmvVolumesTab(csHandler, cadController, project, this);
    cadTab = new QmvCadTab(csHandler, cadController, project, this);

    imageRenderArea = new QmvImageRenderArea;
    dofRenderArea = new QmvDofRenderArea(csHandler, project, statusBar());
    profileViewer = new ProfileViewer(csHandler, profileTab, project);
    mapsRenderArea = new QmvMapsRenderArea(csHandler, project);

    HolmvarenImageSet *imageSet = project->imageSet().get();
    connect(p, &HolmvarenProject::pointCloudsRenderedChanged, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::meshesRenderedChanged, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::dofRenderedChanged, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::profileRenderedChanged, this, &QmvHolmvaren::refreshMenus);
    connect(imageSet, &HolmvarenImageSet::bundleChanged, this, &QmvHolmvaren::refreshMenus);
    connect(imageSet, &HolmvarenImageSet::telemetryChanged, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::contourLinesRenderedChanged, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::volumesRenderedChanged, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::geomDataRenderedChanged, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::geomDataModelChanged, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::externalViewGroupAdded, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::externalViewGroupRemoved, this, &QmvHolmvaren::refreshMenus);
    connect(p, &HolmvarenProject::trajectoriesRenderedChanged, this, &QmvHolmvaren::refreshMenus);

    connect(
        imageSet, &HolmvarenImageSet::telemetryChanged, this,
        [this]() {
            const auto &bundle = project->imageSet()->bundle();
            if (bundle && (!bundle->poses_prior.empty() || !bundle->ground_control_points_prior.empty()))
                showMapsButton->click();
        },
        Qt::QueuedConnection);

    checkOpenGlAndBuildViews();

    connect(dofTab, qOverload<HolmvarenDOF::Vector, bool>(&QmvDofTab::renderRequested), dofRenderArea,
            &QmvDofRenderArea::renderDofs, Qt::QueuedConnection);
    QmvProfileRenderArea *profileView = profileViewer->profileView();
    connect(profileTab, &QmvTabBase::renderRequested, profileView, &QmvProfileRenderArea::renderProfiles);
    connect(profileTab, &QmvProfileTab::verticalExaggerationChanged, profileView,
            &QmvProfileRenderArea::setVerticalExaggeration);
    connect(profileTab, &QmvProfileTab::setProfileView, profileView, &QmvProfileRenderArea::showProfile);
    connect(profileTab, &QmvProfileTab::xSizeChanged, profileView, &QmvProfileRenderArea::xTextSizeValueChanged);
    connect(profileTab, &QmvProfileTab::ySizeChanged, profileView, &QmvProfileRenderArea::yTextSizeValueChanged);
    connect(profileTab, &QmvProfileTab::titleSizeChanged, profileView,
            &QmvProfileRenderArea::titleTextSizeValueChanged);
    connect(profileTab, &QmvProfileTab::annotationSizeChanged, profileView,
            &QmvProfileRenderArea::annotationTextSizeValueChanged);

    createImageViewer();
    createMainTabs();

    startupView = nullptr;
    if (!projectFromFile) {
        startupView = new QmvStartupView(this);
        connect(startupView, &QmvStartupView::newProject, this, [this]() { guarded([this]() { loadImages(); }); });
        connect(startupView, qOverload<>(&QmvStartupView::openProject), this,
                [this]() { guarded([this]() { loadProjectInternal(); }); });
        connect(startupView, qOverload<const QString &>(&QmvStartupView::openProject), this,
                [this](const QString &path) { guarded([this, path]() { loadProjectInternal(path); }); });
    }

    auto *viewContainer = new QWidget;
    viewStack = new QStackedLayout(viewContainer);
    if (startupView)
        viewStack->addWidget(startupView);
    for (QWidget *view : {static_cast<QWidget *>(imageViewer), threeDView, static_cast<QWidget *>(dofRenderArea),
                          static_cast<QWidget *>(xrayRenderAreaAggregator), static_cast<QWidget *>(profileViewer)})
        viewStack->addWidget(view);

    crsLabel = new QLabel;
    crsLabel->setObjectName(QStringLiteral("crsLabel"));
    crsLabel->setTextFormat(Qt::PlainText);
    crsLabel->setMinimumWidth(1);
    exportCrsButton = new QPushButton(QIcon(QStringLiteral(":/icon_camera_parameters_save")), QString());
    exportCrsButton->setObjectName(QStringLiteral("exportCrsButton"));
    exportCrsButton->setToolTip(tr("export_project_crs"));
    exportCrsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    exportCrsButton->setEnabled(false);
    auto *sidePanel = new QWidget;
    auto *sideLayout = new QVBoxLayout(sidePanel);
    sideLayout->addWidget(mainTabs);
    auto *crsLine = new QHBoxLayout;
    crsLine->setContentsMargins(0, 0, 0, 0);
    crsLine->addWidget(crsLabel, 1);
    crsLine->addWidget(exportCrsButton);
    sideLayout->addLayout(crsLine);

    splitter->addWidget(viewContainer);
    splitter->addWidget(sidePanel);
    splitter->setStretchFactor(0, 1);

    connect(mainTabs, &QTabWidget::currentChanged, this, [this]() {
        if (startupView && viewStack->indexOf(startupView) != -1)
            viewStack->removeWidget(startupView);
    });
    connect(mainTabs, &QTabWidget::currentChanged, this, &QmvHolmvaren::showViewOfTab);
    connect(p, &HolmvarenProject::projectionChanged, this, &QmvHolmvaren::updateCoordinateSystemInfo);

    setCentralWidget(splitter);
    updateCoordinateSystemInfo();
}

void QmvHolmvaren::checkOpenGlAndBuildViews()
{
    renderArea = telemetryRenderArea = sparseCloudRenderArea = nullptr;
    if (!SysUtils::isOpenGlUsable()) {
        const auto placeholder = [this]() {
            auto *label = new QLabel(tr("no_open_gl").arg(QStringLiteral("3.2")));
            label->setObjectName(QStringLiteral("noOpenGlLabel"));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            return label;
        };
        threeDView = placeholder();
        telemetryView = placeholder();
        sparseCloudView = placeholder();
        return;
    }
    renderArea = new QmvRenderArea(csHandler, cadController, project, viewModel.get(), statusBar(), this);
    renderArea->enablePointClouds();
    renderArea->enableMeshes();
    renderArea->enableVolumes();
    renderArea->enableContours();
    renderArea->enableProfiles();
    renderArea->enableSphericalPoses();
    renderArea->enableTrajectories();
    std::shared_ptr<cad::Controller> noController;
    telemetryRenderArea =
        new QmvRenderArea(csHandler, noController, project, telemetryViewModel.get(), statusBar(), this);
    telemetryRenderArea->hideButtons();
    telemetryRenderArea->renderTelemetry(false);
    sparseCloudRenderArea =
        new QmvRenderArea(csHandler, noController, project, sparseCloudViewModel.get(), statusBar(), this);
    sparseCloudRenderArea->hideButtons();
    sparseCloudRenderArea->renderSparseCloud(false);
    threeDView = renderArea;
    telemetryView = telemetryRenderArea;
    sparseCloudView = sparseCloudRenderArea;

    QmvRenderArea *view = renderArea;
    HolmvarenProject *p = project.get();
    HolmvarenImageSet *imageSet = project->imageSet().get();
    connect(pointCloudTab, &QmvTabBase::renderRequested, view, &QmvRenderArea::renderPointClouds);
    connect(meshTab, &QmvTabBase::renderRequested, view, &QmvRenderArea::renderMeshes);
    connect(
        imageSet, &HolmvarenImageSet::metadataChanged, this,
        [this]() {
            telemetryRenderArea->renderTelemetry(false);
            sparseCloudRenderArea->renderSparseCloud(false);
        },
        Qt::QueuedConnection);
    connect(
        p, &HolmvarenProject::bundleChanged, this,
        [this]() {
            telemetryRenderArea->renderTelemetry(true);
            sparseCloudRenderArea->renderSparseCloud(true);
        },
        Qt::QueuedConnection);
    connect(
        imageSet, &HolmvarenImageSet::bundleChanged, this,
        [this]() {
            if (project->imageSet()->bundle()) {
                sparseCloudRenderArea->renderSparseCloud(true);
                showSparseCloudButton->click();
            }
        },
        Qt::QueuedConnection);
    connect(p, &HolmvarenProject::profileRenderedChanged, view, &QmvRenderArea::renderProfiles);
    connect(p, &HolmvarenProject::geomDataRenderedChanged, view, &QmvRenderArea::renderGeomData);
    connect(p, &HolmvarenProject::geomDataModelChanged, view, &QmvRenderArea::rerenderGeomData);
    connect(contoursTab, &QmvTabBase::renderRequested, view, &QmvRenderArea::renderContours);
    connect(volumesTab, &QmvTabBase::renderRequested, view, &QmvRenderArea::renderVolumes);
    connect(cadTab, &QmvTabBase::renderRequested, view, &QmvRenderArea::renderCadData);
}

QmvViewerToolbarPushButton *QmvHolmvaren::createViewerToolbarButton(const QString &iconName, const char *tipKey)
{
    auto *button = new QmvViewerToolbarPushButton(QIcon(QStringLiteral(":/icon_viewer_tool_%1").arg(iconName)));
    button->setObjectName(QString::fromLatin1(tipKey));
    button->setToolTip(tr(tipKey));
    return button;
}

void QmvHolmvaren::createImageViewer()
{
    showImagesButton = createViewerToolbarButton(QStringLiteral("show_images"), "show_images");
    showMapsButton = createViewerToolbarButton(QStringLiteral("show_maps"), "show_maps");
    showTelemetryButton = createViewerToolbarButton(QStringLiteral("show_telemetry"), "show_telemetry");
    showSparseCloudButton = createViewerToolbarButton(QStringLiteral("show_sparse_cloud"), "show_sparse_cloud");
    QMap<QWidget *, std::vector<QWidget *>> secondary;
    const auto checkable = [this](const char *icon, const char *tip) {
        QmvViewerToolbarPushButton *button = createViewerToolbarButton(QString::fromLatin1(icon), tip);
        button->setCheckable(true);
        return button;
    };
    if (telemetryRenderArea) {
        auto *select = checkable("select", "telemetry_select");
        auto *deselect = checkable("deselect", "telemetry_deselect");
        auto *text = checkable("toggle_camera_texts", "telemetry_toggle_text");
        text->setChecked(true);
        telemetryRenderArea->toggleTelemetryText(true);
        wireSelectionButtons(telemetryViewModel.get(), select, deselect);
        connect(text, &QPushButton::toggled, telemetryRenderArea, &QmvRenderArea::toggleTelemetryText);
        secondary.insert(telemetryView, {select, deselect, text});
    }
    if (sparseCloudRenderArea) {
        auto *select = checkable("select", "sparse_cloud_select");
        auto *deselect = checkable("deselect", "sparse_cloud_deselect");
        auto *convert = createViewerToolbarButton(QStringLiteral("convert_to_point_cloud"), "sparse_cloud_convert");
        auto *text = checkable("toggle_camera_texts", "sparse_cloud_toggle_text");
        text->setChecked(true);
        sparseCloudRenderArea->toggleSparseCloudText(true);
        wireSelectionButtons(sparseCloudViewModel.get(), select, deselect);
        connect(text, &QPushButton::toggled, sparseCloudRenderArea, &QmvRenderArea::toggleSparseCloudText);
        connect(convert, &QPushButton::clicked, this, [this]() {
            guarded([this]() {
                project->addSparsePointCloud();
                mainTabs->setCurrentWidget(pointCloudTab);
            });
        });
        secondary.insert(sparseCloudView, {select, deselect, convert, text});
    }
    imageViewer = new ImageViewer({{showImagesButton, imageRenderArea},
                                   {showMapsButton, mapsRenderArea},
                                   {showTelemetryButton, telemetryView},
                                   {showSparseCloudButton, sparseCloudView}},
                                  secondary, this);
    connect(imageViewer, &ImageViewer::currentChanged, this, [this](QPushButton *button) {
        if (button == showTelemetryButton && telemetryRenderArea)
            telemetryRenderArea->renderTelemetry(false);
        else if (button == showSparseCloudButton && sparseCloudRenderArea)
            sparseCloudRenderArea->renderSparseCloud(false);
    });
    connect(imagesTab, &QmvImagesTab::drawImage, imageRenderArea, &QmvImageRenderArea::drawImage);
}

void QmvHolmvaren::createMainTabs()
{
    mainTabs = new QTabWidget;
    mainTabs->setObjectName(QStringLiteral("mainTabs"));
    mainTabs->setUsesScrollButtons(false);
    mainTabs->setIconSize(QSize(kTabIconSize, kTabIconSize));
    QFont font = mainTabs->tabBar()->font();
    font.setPointSizeF(font.pointSizeF() - 1);
    mainTabs->tabBar()->setFont(font);
    connect(mainTabs, &QTabWidget::currentChanged, this,
            [this](int index) { emit tabChanged(mainTabs->widget(index)); });
    connect(mainTabs, &QTabWidget::currentChanged, this, &QmvHolmvaren::refreshMenus);
    addMainTab(imagesTab, QStringLiteral("images"));
    addMainTab(cadTab, QStringLiteral("cad"));
    addMainTab(pointCloudTab, QStringLiteral("point_clouds"));
    addMainTab(meshTab, QStringLiteral("meshes"));
    addMainTab(dofTab, QStringLiteral("orthophoto"));
    addMainTab(xrayTab, QStringLiteral("x_ray_views"));
    addMainTab(profileTab, QStringLiteral("profile_lines"));
    addMainTab(contoursTab, QStringLiteral("contour_lines"));
    addMainTab(volumesTab, QStringLiteral("volumes"));
}

void QmvHolmvaren::addMainTab(QWidget *tab, const QString &name)
{
    const QIcon icon = QmvUtils::tintedSvgIcon(QStringLiteral(":/icon_tab_main_%1").arg(name),
                                               QSize(kTabIconSize, kTabIconSize), QPalette());
    const int index = mainTabs->addTab(tab, icon, tr(qPrintable(QStringLiteral("main_tab_%1_name").arg(name))));
    mainTabs->setTabToolTip(index, tr(qPrintable(QStringLiteral("main_tab_%1_tooltip").arg(name))));
}

void QmvHolmvaren::showViewOfTab(int index)
{
    QWidget *tab = mainTabs->widget(index);
    QWidget *view = nullptr;
    if (tab == imagesTab)
        view = imageViewer;
    else if (tab == pointCloudTab || tab == meshTab)
        view = threeDView;
    else if (tab == dofTab)
        view = dofRenderArea;
    else if (tab == xrayTab)
        view = xrayRenderAreaAggregator;
    else if (tab == profileTab)
        view = profileViewer;
    else
        view = renderArea;
    if (view)
        viewStack->setCurrentWidget(view);
}

void QmvHolmvaren::updateCoordinateSystemInfo()
{
    const HolmvarenCRS &crs = *project->coordinateSystem();
    const QString first = QStringLiteral("%1: %2").arg(QCoreApplication::translate("CoordinateSystems",
                                                                                   "coordinate_system"),
                                                       CrsUtils::displayName(crs));
    const QString a = QStringLiteral("%1: %2, %3, %4")
                          .arg(QCoreApplication::translate("CoordinateSystems", "axes"), csHandler.axisName(1),
                               csHandler.axisName(2), csHandler.axisName(3));
    const QString b = QStringLiteral("(%1,%2,%3)")
                          .arg(csHandler.axisAbbreviation(1), csHandler.axisAbbreviation(2),
                               csHandler.axisAbbreviation(3));
    const QString c = QStringLiteral("%1: %2").arg(QCoreApplication::translate("CoordinateSystems", "uom"),
                                                   csHandler.horizontalUnit().name);
    bool namesAreAbbreviations = true;
    for (int n = 1; n <= 3; ++n)
        namesAreAbbreviations = namesAreAbbreviations && csHandler.axisName(n) == csHandler.axisAbbreviation(n);
    const QString second = namesAreAbbreviations ? QStringLiteral("%1 %2").arg(a, c)
                                                 : QStringLiteral("%1 %2 %3").arg(a, b, c);
    crsLabel->setText(first + QLatin1Char('\n') + second);
    exportCrsButton->setEnabled(crs.isValid());
}
