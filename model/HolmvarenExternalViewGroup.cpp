#include "model/HolmvarenExternalViewGroup.h"

#include <algorithm>

HolmvarenExternalViewGroup::HolmvarenExternalViewGroup(const QString &name)
    : mName(name)
{
}

void HolmvarenExternalViewGroup::setName(const QString &name)
{
    if (name == mName)
        return;
    mName = name;
    Q_EMIT modelChanged(false);
}

void HolmvarenExternalViewGroup::connectModelRelay(HolmvarenExternalView *view)
{
    connect(view, &HolmvarenExternalView::modelChanged, this, &HolmvarenExternalViewGroup::modelChanged);
}

void HolmvarenExternalViewGroup::addExternalView(const std::shared_ptr<HolmvarenExternalView> &view)
{
    mExternalViews.push_back(view);
    connectModelRelay(view.get());
    connect(view.get(), &HolmvarenExternalView::renderChanged, this, &HolmvarenExternalViewGroup::renderChanged);
}

void HolmvarenExternalViewGroup::addExternalViews(const ViewList &views)
{
    mExternalViews.reserve(mExternalViews.size() + views.size());
    for (const std::shared_ptr<HolmvarenExternalView> &view : views)
        addExternalView(view);
    Q_EMIT externalViewsAdded(views);
    Q_EMIT modelChanged(false);
    Q_EMIT renderChanged(false);
}

void HolmvarenExternalViewGroup::removeExternalViews(const ViewList &views)
{
    if (views.empty()) {
        Q_EMIT externalViewsRemoved(views);
        return;
    }
    for (const std::shared_ptr<HolmvarenExternalView> &view : views) {
        if (view)
            disconnect(view.get(), nullptr, this, nullptr);
        mExternalViews.erase(std::remove(mExternalViews.begin(), mExternalViews.end(), view), mExternalViews.end());
    }
    Q_EMIT externalViewsRemoved(views);
    Q_EMIT renderChanged(false);
    Q_EMIT modelChanged(false);
}

void HolmvarenExternalViewGroup::transform(const Eigen::Matrix<double, 3, 4> &m)
{
    for (const std::shared_ptr<HolmvarenExternalView> &view : mExternalViews) {
        disconnect(view.get(), &HolmvarenExternalView::modelChanged, this, &HolmvarenExternalViewGroup::modelChanged);
        view->transform(m);
        connectModelRelay(view.get());
    }
    Q_EMIT modelChanged(false);
}
