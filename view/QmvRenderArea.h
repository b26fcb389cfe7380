#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <memory>

class CsHandler;
class HolViewModel;
class HolmvarenProject;
class QStatusBar;
namespace cad {
class Controller;
}

// The 3-D view as the window builds and wires it; it clears to the
// application's background colour. Drawing of the project's data comes with
// the renderers.
class QmvRenderArea : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    QmvRenderArea(CsHandler &csHandler, std::shared_ptr<cad::Controller> &controller,
                  std::shared_ptr<HolmvarenProject> &project, HolViewModel *viewModel, QStatusBar *statusBar,
                  QWidget *parent);

    void enablePointClouds() {}
    void enableMeshes() {}
    void enableVolumes() {}
    void enableContours() {}
    void enableProfiles() {}
    void enableSphericalPoses() {}
    void enableTrajectories() {}
    void hideButtons() {}
    int toolbarHeight() const { return 0; }

public slots:
    void renderPointClouds(bool resetCamera);
    void renderMeshes(bool resetCamera);
    void renderProfiles();
    void renderGeomData(bool resetCamera);
    void rerenderGeomData();
    void renderContours(bool resetCamera);
    void renderVolumes(bool resetCamera);
    void renderCadData(bool resetCamera);
    void renderTelemetry(bool resetCamera);
    void renderSparseCloud(bool resetCamera);
    void toggleTelemetryText(bool on);
    void toggleSparseCloudText(bool on);

signals:
    void resized();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
};
