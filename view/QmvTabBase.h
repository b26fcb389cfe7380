#pragma once

#include "model/HolmvarenDOF.h"
#include "model/HolmvarenProfile.h"

#include <QWidget>

#include <memory>

class CsHandler;
class HolViewModel;
class HolmvarenProject;
class QmvXrayRenderAreaAggregator;
namespace cad {
class Controller;
}

// Base of the object tabs of the main window. Tabs never draw: they ask the
// views through their signals. The tabs below are the frames the window
// builds and wires; their panels come with their own work.
class QmvTabBase : public QWidget
{
    Q_OBJECT

public:
    explicit QmvTabBase(QWidget *parent = nullptr);

signals:
    void renderRequested(bool resetCamera);
};

class QmvImagesTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvImagesTab(CsHandler &csHandler, std::shared_ptr<HolmvarenProject> project, QWidget *parent);

signals:
    void drawImage(const QString &path);
    void autosave();
};

class QmvPointCloudTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvPointCloudTab(CsHandler &csHandler, std::shared_ptr<cad::Controller> &controller,
                     std::shared_ptr<HolmvarenProject> project, QWidget *parent);
};

class QmvMeshTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvMeshTab(CsHandler &csHandler, std::shared_ptr<cad::Controller> &controller,
               std::shared_ptr<HolmvarenProject> project, QWidget *parent);
};

class QmvDofTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvDofTab(CsHandler &csHandler, std::shared_ptr<HolmvarenProject> project, QWidget *parent);

signals:
    void renderRequested(HolmvarenDOF::Vector dofs, bool resetView);
};

class QmvXrayTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvXrayTab(CsHandler &csHandler, std::shared_ptr<HolmvarenProject> &project,
               QmvXrayRenderAreaAggregator *aggregator, QWidget *parent);
};

class QmvProfileTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvProfileTab(std::shared_ptr<HolmvarenProject> project, QWidget *parent);

signals:
    void verticalExaggerationChanged(float factor);
    void setProfileView(HolmvarenProfile::Ptr profile);
    void xSizeChanged(int size);
    void ySizeChanged(int size);
    void titleSizeChanged(int size);
    void annotationSizeChanged(int size);
};

class QmvContoursTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvContoursTab(CsHandler &csHandler, std::shared_ptr<HolmvarenProject> project, HolViewModel *viewModel,
                   QWidget *parent);
};

class QmvVolumesTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvVolumesTab(CsHandler &csHandler, std::shared_ptr<cad::Controller> &controller,
                  std::shared_ptr<HolmvarenProject> project, QWidget *parent);
};

class QmvCadTab : public QmvTabBase
{
    Q_OBJECT

public:
    QmvCadTab(CsHandler &csHandler, std::shared_ptr<cad::Controller> &controller,
              std::shared_ptr<HolmvarenProject> project, QWidget *parent);
};
