#include "view/QmvRenderArea.h"

#include "app/services/HolOptions.h"

#include <QColor>

QmvRenderArea::QmvRenderArea(CsHandler &, std::shared_ptr<cad::Controller> &, std::shared_ptr<HolmvarenProject> &,
                             HolViewModel *, QStatusBar *, QWidget *parent)
    : QOpenGLWidget(parent)
{
    setObjectName(QStringLiteral("QmvRenderArea"));
}

void QmvRenderArea::renderPointClouds(bool) { update(); }
void QmvRenderArea::renderMeshes(bool) { update(); }
void QmvRenderArea::renderProfiles() { update(); }
void QmvRenderArea::renderGeomData(bool) { update(); }
void QmvRenderArea::rerenderGeomData() { update(); }
void QmvRenderArea::renderContours(bool) { update(); }
void QmvRenderArea::renderVolumes(bool) { update(); }
void QmvRenderArea::renderCadData(bool) { update(); }
void QmvRenderArea::renderTelemetry(bool) { update(); }
void QmvRenderArea::renderSparseCloud(bool) { update(); }
void QmvRenderArea::toggleTelemetryText(bool) { update(); }
void QmvRenderArea::toggleSparseCloudText(bool) { update(); }

void QmvRenderArea::initializeGL()
{
    initializeOpenGLFunctions();
}

void QmvRenderArea::paintGL()
{
    const QColor background = QColor::fromRgba(HolOptions::instance().background.color);
    glClearColor(float(background.redF()), float(background.greenF()), float(background.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void QmvRenderArea::resizeGL(int, int)
{
    emit resized();
}
