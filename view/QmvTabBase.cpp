#include "view/QmvTabBase.h"

#include <QVBoxLayout>

namespace {

// Names the tab and lays out an empty column for its panels.
void frame(QWidget *tab, const char *name)
{
    tab->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(tab);
    layout->addStretch(1);
}

} // namespace

QmvTabBase::QmvTabBase(QWidget *parent)
    : QWidget(parent)
{
}

QmvImagesTab::QmvImagesTab(CsHandler &, std::shared_ptr<HolmvarenProject>, QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvImagesTab");
}

QmvPointCloudTab::QmvPointCloudTab(CsHandler &, std::shared_ptr<cad::Controller> &,
                                   std::shared_ptr<HolmvarenProject>, QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvPointCloudTab");
}

QmvMeshTab::QmvMeshTab(CsHandler &, std::shared_ptr<cad::Controller> &, std::shared_ptr<HolmvarenProject>,
                       QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvMeshTab");
}

QmvDofTab::QmvDofTab(CsHandler &, std::shared_ptr<HolmvarenProject>, QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvDofTab");
}

QmvXrayTab::QmvXrayTab(CsHandler &, std::shared_ptr<HolmvarenProject> &, QmvXrayRenderAreaAggregator *,
                       QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvXrayTab");
}

QmvProfileTab::QmvProfileTab(std::shared_ptr<HolmvarenProject>, QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvProfileTab");
}

QmvContoursTab::QmvContoursTab(CsHandler &, std::shared_ptr<HolmvarenProject>, HolViewModel *, QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvContoursTab");
}

QmvVolumesTab::QmvVolumesTab(CsHandler &, std::shared_ptr<cad::Controller> &, std::shared_ptr<HolmvarenProject>,
                             QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvVolumesTab");
}

QmvCadTab::QmvCadTab(CsHandler &, std::shared_ptr<cad::Controller> &, std::shared_ptr<HolmvarenProject>,
                     QWidget *parent)
    : QmvTabBase(parent)
{
    frame(this, "QmvCadTab");
}
