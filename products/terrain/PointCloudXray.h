#pragma once

#include "model/HolmvarenDOF.h"
#include "model/HolmvarenPointCloud.h"
#include "model/XrayCalculationParameters.h"

#include <memory>
#include <set>

#include <QString>

#include <Eigen/Core>

namespace Approximator {
class Proxy;
}

// Renders an X-ray image of a point cloud: every point inside an oriented
// section box is projected onto the box's viewed face and added to its pixel
// with a fixed weight, lowered for surfaces seen face-on. The section
// transform's columns are the half-width vector, the half-height vector, the
// depth vector (from the viewed face into the box) and the centre of the
// viewed face. The job is not changed by a run.
class PointCloudXray
{
public:
    PointCloudXray();
    ~PointCloudXray();

    // Not owned; the caller keeps the cloud alive during a run.
    void setPointCloud(HolmvarenPointCloud *cloud) { mCloud = cloud; }
    HolmvarenPointCloud *pointCloud() const { return mCloud; }
    void setTransparentBackground(bool transparent) { mTransparentBackground = transparent; }
    bool transparentBackground() const { return mTransparentBackground; }
    // World length units per pixel.
    void setTargetResolution(double resolution) { mTargetResolution = resolution; }
    double targetResolution() const { return mTargetResolution; }
    // Weight of one point's contribution.
    void setColorTransparency(double weight) { mColorTransparency = weight; }
    double colorTransparency() const { return mColorTransparency; }
    void setName(const QString &name) { mName = name; }
    QString name() const { return mName; }

    void setParameters(const XrayCalculationParameters &parameters);
    void parameters(XrayCalculationParameters &parameters) const;

    // Makes the filter present with a copy of codes; nothing removes it again.
    void setClassFilter(const std::set<HolmvarenPointCloud::Code> &codes);
    // The filter's codes, empty when no filter is present.
    std::set<HolmvarenPointCloud::Code> classFilter() const;

    void setTransform(const Eigen::Matrix4d &transform);
    // Columns axis0, axis1, axis2, origin; fourth row (0, 0, 0, 1).
    void setTransform(const Eigen::Vector3d &origin, const Eigen::Vector3d &axis0, const Eigen::Vector3d &axis1,
                      const Eigen::Vector3d &axis2);
    // Null when no transform is set.
    const Eigen::Matrix4d *transform() const { return mTransform.get(); }
    void clearTransform() { mTransform.reset(); }

    // Renders the section of the points mapped by boxTransform into the frame
    // of the section transform. The proxy (may be null) becomes a stepper with
    // one unit per tile; a stop throws at the next tile. Throws
    // std::logic_error without a cloud or a transform.
    HolmvarenDOF::Ptr run(const Eigen::Matrix4d &boxTransform, Approximator::Proxy *proxy = nullptr) const;

    // Bounding box of the cloud's live points after boxTransform; returns its centre.
    static Eigen::Vector3d transformedBounds(const HolmvarenPointCloud *cloud, const Eigen::Matrix4d &boxTransform,
                                             Eigen::Vector3d &min, Eigen::Vector3d &max);
    // The section transform of a standard view of the box: 0 top, 1 front,
    // 2 right; any other view type gives the identity.
    static Eigen::Matrix4d standardViewTransform(int viewType, const Eigen::Vector3d &min, const Eigen::Vector3d &max);
    static Eigen::Matrix4d standardViewTransform(const HolmvarenPointCloud *cloud, const Eigen::Matrix4d &boxTransform,
                                                 int viewType);
    static Eigen::Matrix4d standardViewTransform(const HolmvarenPointCloud *cloud, int viewType);

private:
    HolmvarenPointCloud *mCloud = nullptr;
    bool mTransparentBackground = true;
    double mTargetResolution = 0.02;
    double mColorTransparency = 0.3;
    QString mName;
    std::unique_ptr<std::set<HolmvarenPointCloud::Code>> mClassFilter;
    std::unique_ptr<Eigen::Matrix4d> mTransform;
};
