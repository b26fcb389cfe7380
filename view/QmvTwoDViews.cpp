#include "view/QmvTwoDViews.h"

#include <QVBoxLayout>

QmvImageRenderArea::QmvImageRenderArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QmvImageRenderArea"));
}

void QmvImageRenderArea::drawImage(const QString &)
{
    update();
}

QmvDofRenderArea::QmvDofRenderArea(CsHandler &, std::shared_ptr<HolmvarenProject> &, QStatusBar *, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QmvDofRenderArea"));
}

void QmvDofRenderArea::renderDofs(HolmvarenDOF::Vector, bool)
{
    update();
}

QmvMapsRenderArea::QmvMapsRenderArea(CsHandler &, std::shared_ptr<HolmvarenProject> &, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QmvMapsRenderArea"));
}

QmvXrayRenderAreaAggregator::QmvXrayRenderAreaAggregator(std::shared_ptr<HolmvarenProject> &, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QmvXrayRenderAreaAggregator"));
}

QmvProfileRenderArea::QmvProfileRenderArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QmvProfileRenderArea"));
}

void QmvProfileRenderArea::renderProfiles(bool) { update(); }
void QmvProfileRenderArea::setVerticalExaggeration(float) { update(); }
void QmvProfileRenderArea::showProfile(HolmvarenProfile::Ptr) { update(); }
void QmvProfileRenderArea::xTextSizeValueChanged(int) { update(); }
void QmvProfileRenderArea::yTextSizeValueChanged(int) { update(); }
void QmvProfileRenderArea::titleTextSizeValueChanged(int) { update(); }
void QmvProfileRenderArea::annotationTextSizeValueChanged(int) { update(); }

ProfileViewer::ProfileViewer(CsHandler &, QmvProfileTab *, std::shared_ptr<HolmvarenProject>, QWidget *parent)
    : QWidget(parent)
    , mView(new QmvProfileRenderArea(this))
{
    setObjectName(QStringLiteral("ProfileViewer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mView);
}
