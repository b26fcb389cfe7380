#pragma once

#include "model/HolmvarenExternalView.h"

#include <Eigen/Core>

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// A named list of external views. The group shares the views; while a view is
// in the list, its modelChanged and renderChanged reach the group's.
class HolmvarenExternalViewGroup : public QObject
{
    Q_OBJECT

public:
    using ViewList = std::vector<std::shared_ptr<HolmvarenExternalView>>;

    explicit HolmvarenExternalViewGroup(const QString &name);

    const QString &name() const { return mName; }
    // Emits modelChanged(false) when the name differs.
    void setName(const QString &name);

    const ViewList &externalViews() const { return mExternalViews; }
    // Appends the views (duplicates are not looked for), then emits
    // externalViewsAdded, modelChanged(false) and renderChanged(false).
    void addExternalViews(const ViewList &views);
    // Removes every entry of each view and cuts all its connections to the
    // group, then emits externalViewsRemoved, renderChanged(false) and
    // modelChanged(false); an empty list emits only externalViewsRemoved.
    void removeExternalViews(const ViewList &views);
    // Moves every view; the group emits modelChanged(false) once.
    void transform(const Eigen::Matrix<double, 3, 4> &m);

signals:
    void modelChanged(bool flag = false);
    void renderChanged(bool flag = false);
    void externalViewsAdded(std::vector<std::shared_ptr<HolmvarenExternalView>> views);
    void externalViewsRemoved(std::vector<std::shared_ptr<HolmvarenExternalView>> views);

private:
    friend void HolmvarenAvro::decodeExternalViewGroup(avro::Decoder &d, HolmvarenExternalViewGroup &group);

    // Appends view with its relays; emits nothing.
    void addExternalView(const std::shared_ptr<HolmvarenExternalView> &view);
    void connectModelRelay(HolmvarenExternalView *view);

    QString mName;
    ViewList mExternalViews;
};
