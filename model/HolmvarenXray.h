#pragma once

#include "core/HolmvarenRenderedObject.h"
#include "model/HolmvarenXrayView.h"
#include "model/XrayCalculationParameters.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QMetaObject>
#include <QObject>

#include <Eigen/Core>

class HolmvarenPointCloud;
class HolmvarenXray;
namespace HolmvarenAvro {
void decodeXray(avro::Decoder &decoder, HolmvarenXray &xray);
}

// An X-ray section: the points of a cloud inside a box drawn into images
// from above, the front, the right (the standard views, slots 0 to 2) and
// further directions (other views, in the order added). Owns its views;
// the cloud is watched, not owned. A section in a project has all three
// standard views. Main thread once in the project; nothing locks.
class HolmvarenXray : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Ptr = std::shared_ptr<HolmvarenXray>;
    using StandardViews = std::array<std::unique_ptr<HolmvarenXrayView>, 3>;
    using OtherViews = std::vector<std::unique_ptr<HolmvarenXrayView>>;

    // No cloud, identity box, no views, default parameters.
    HolmvarenXray();
    ~HolmvarenXray() override;

    // Emits renderChanged().
    void notifyRenderChanged() override;
    // Emits modelChanged().
    void notifyNameChanged() override;

    // Null once the cloud object is destroyed.
    HolmvarenPointCloud *pointCloud() const { return mPointCloud; }
    // Watches cloud's destruction; emits modelChanged() unless cloud is the current one.
    void setPointCloud(HolmvarenPointCloud *cloud);
    const Eigen::Matrix4d &transform() const { return mTransform; }
    // Always emits modelChanged().
    void setTransform(const Eigen::Matrix4d &transform);

    // May be null; n above 2 throws std::out_of_range.
    HolmvarenXrayView *standardView(int n) const;
    const StandardViews &standardViews() const { return mStandardViews; }
    // Replaces (and destroys) the view in slot index (0 to 2, else
    // std::out_of_range); emits modelChanged().
    void setStandardView(int index, std::unique_ptr<HolmvarenXrayView> view);
    const OtherViews &otherViews() const { return mOtherViews; }
    // Emits modelChanged().
    void addOtherView(std::unique_ptr<HolmvarenXrayView> view);
    // Emits modelChanged(), also when there were none.
    void clearOtherViews();
    // Removes and destroys view; false (and no signal) when it is not an other view.
    bool removeOtherView(const HolmvarenXrayView *view);

    XrayCalculationParameters &calculationParameters() { return mCalculationParameters; }
    const XrayCalculationParameters &calculationParameters() const { return mCalculationParameters; }

    // Half the length of m's third column.
    static double halfDepth(const Eigen::Matrix4d &m);
    // Applies a project transformation to the box and every view; missing
    // views and images are skipped. Emits modelChanged().
    void applyTransform(const Eigen::Matrix<double, 3, 4> &t);

signals:
    void renderChanged();
    void modelChanged();

private:
    // Sets slots, views and transform without signals.
    friend void HolmvarenAvro::decodeXray(avro::Decoder &decoder, HolmvarenXray &xray);

    void forEachView(const std::function<void(HolmvarenXrayView &)> &apply);

    HolmvarenPointCloud *mPointCloud = nullptr;
    QMetaObject::Connection mPointCloudConnection;
    Eigen::Matrix4d mTransform = Eigen::Matrix4d::Identity();
    StandardViews mStandardViews;
    OtherViews mOtherViews;
    XrayCalculationParameters mCalculationParameters;
};
