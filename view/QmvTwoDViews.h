#pragma once

#include "model/HolmvarenDOF.h"
#include "model/HolmvarenProfile.h"

#include <QWidget>

#include <memory>

class CsHandler;
class HolmvarenProject;
class QmvProfileTab;
class QStatusBar;

// The 2-D views as the window builds and wires them: each is a named, empty
// page until its drawing comes with its own work.
class QmvImageRenderArea : public QWidget
{
    Q_OBJECT

public:
    explicit QmvImageRenderArea(QWidget *parent = nullptr);

public slots:
    void drawImage(const QString &path);
};

class QmvDofRenderArea : public QWidget
{
    Q_OBJECT

public:
    QmvDofRenderArea(CsHandler &csHandler, std::shared_ptr<HolmvarenProject> &project, QStatusBar *statusBar,
                     QWidget *parent = nullptr);

public slots:
    void renderDofs(HolmvarenDOF::Vector dofs, bool resetView);
};

// The map page of the image viewer; the web map comes later.
class QmvMapsRenderArea : public QWidget
{
    Q_OBJECT

public:
    QmvMapsRenderArea(CsHandler &csHandler, std::shared_ptr<HolmvarenProject> &project, QWidget *parent = nullptr);
};

class QmvXrayRenderAreaAggregator : public QWidget
{
    Q_OBJECT

public:
    explicit QmvXrayRenderAreaAggregator(std::shared_ptr<HolmvarenProject> &project, QWidget *parent = nullptr);
};

class QmvProfileRenderArea : public QWidget
{
    Q_OBJECT

public:
    explicit QmvProfileRenderArea(QWidget *parent = nullptr);

public slots:
    void renderProfiles(bool resetView);
    void setVerticalExaggeration(float factor);
    void showProfile(HolmvarenProfile::Ptr profile);
    void xTextSizeValueChanged(int size);
    void yTextSizeValueChanged(int size);
    void titleTextSizeValueChanged(int size);
    void annotationTextSizeValueChanged(int size);
};

class ProfileViewer : public QWidget
{
    Q_OBJECT

public:
    ProfileViewer(CsHandler &csHandler, QmvProfileTab *tab, std::shared_ptr<HolmvarenProject> project,
                  QWidget *parent = nullptr);

    QmvProfileRenderArea *profileView() const { return mView; }

private:
    QmvProfileRenderArea *mView;
};
