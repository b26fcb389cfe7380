#pragma once

#include "camera/BundleMetadataTags.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/GCPParameters.h"
#include "camera/Pose.h"
#include "camera/PosePrior.h"
#include "core/HolmvarenRenderedObject.h"

#include <Eigen/Core>

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>

class CameraModel;

// The alignment of one image set: views, adjusted and prior intrinsics,
// adjusted poses and telemetry priors, tie points, adjusted and surveyed
// ground control points, and the local flag. A passive container: its maps
// are public, and whoever changes them emits the signals. No lock: one
// thread changes it at a time; long operations work on a clone.
class Bundle : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Id = std::uint64_t;

    struct View
    {
        QString image_path;
        Id id_view = 0;
        Id id_pose = 0;
        Id id_intrinsic = 0;
    };

    struct GroundControlPoint
    {
        struct Observation
        {
            Eigen::Vector2d position = Eigen::Vector2d::Zero(); // pixel
            bool enabled = true;
            bool automatic = false; // placed by the program, unconfirmed
        };

        Eigen::Vector3d position = Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
        std::map<Id, Observation> observations; // by view id
    };

    // A surveyed ground control point. control is true for a validation
    // (check) point and false for a point used for georeferencing.
    struct GroundControlPointPrior
    {
        Eigen::Vector3d position = Eigen::Vector3d::Zero();
        QString name;
        bool control = false;
        std::unique_ptr<AbstractGCPParameters> parameters; // may be null

        GroundControlPointPrior() = default;
        GroundControlPointPrior(const GroundControlPointPrior &other);
        GroundControlPointPrior &operator=(const GroundControlPointPrior &other);
        GroundControlPointPrior(GroundControlPointPrior &&) = default;
        GroundControlPointPrior &operator=(GroundControlPointPrior &&) = default;
    };
    using GcpPrior = GroundControlPointPrior;

    struct Landmark
    {
        struct Observation
        {
            Eigen::Vector2d position = Eigen::Vector2d::Zero(); // pixel
            Id id_feature = 0;
            float scale = 0.0f;
        };

        Eigen::Vector3d position = Eigen::Vector3d::Zero();
        std::map<Id, Observation> observations; // by view id
        std::array<std::uint8_t, 3> color{{0, 0, 0}}; // r, g, b
    };

    // Bits of the parts argument of transform.
    enum TransformPart
    {
        TransformPoses = 1,
        TransformPosesPrior = 2,
        TransformLandmarks = 4,
        TransformGroundControlPoints = 8,
        TransformGroundControlPointsPrior = 16
    };

    Bundle();
    ~Bundle() override;

    std::map<Id, View> views;
    std::map<Id, CameraIntrinsicParameters> intrinsics;
    std::map<Id, CameraIntrinsicParameters> intrinsics_prior;
    std::map<Id, Pose> poses;
    std::map<Id, PosePrior> poses_prior;
    std::map<Id, GroundControlPoint> ground_control_points;
    std::map<Id, GroundControlPointPrior> ground_control_points_prior;
    std::map<Id, Landmark> landmarks;
    bool local = false;

    // The view's pose is in poses and its intrinsic in intrinsics (priors do not count).
    bool isPoseAndIntrinsicDefined(const View &view) const;
    bool isViewOriented(Id viewId) const;
    bool hasOrientedView() const;
    std::size_t countOrientedViews() const;
    // The adjusted camera (unless priorOnly), else the prior one; null when
    // neither has the id. Borrowed, not owned.
    CameraModel *findCameraModel(Id intrinsicId, bool priorOnly) const;

    // Applies the similarity [A | t] (A = s R) to the parts (TransformPart
    // bits); emits bundleChanged, and posesPriorChanged for the priors. Parts 0 does nothing.
    void transform(const Eigen::Matrix<double, 3, 4> &matrix, int parts);
    // Empties everything; emits bundleChanged, then posesPriorChanged.
    void clear();
    // Becomes a copy of other with cloned cameras; emits bundleChanged.
    void copyFrom(const Bundle &other);
    // Returns a new bundle owned by the caller (no parent, no connection);
    // tie points and priors only when asked. Emits nothing.
    Bundle *clone(bool withLandmarks, bool withPriors) const;
    // Merges identical intrinsics (same key and same records); returns the
    // removed ids with the id each was merged into. Emits nothing.
    std::map<Id, Id> mergeDuplicateIntrinsics();
    // Adds one view and one prior intrinsic per image (in path order), merges
    // identical intrinsics and emits bundleChanged, then posesPriorChanged.
    // Returns the new view ids with the image's tags; guessedFocalIds receives
    // the intrinsic ids whose focal length is the image size guess.
    std::map<Id, BundleMetadataTags> addViews(const std::map<QString, BundleMetadataTags> &metadataByPath,
                                              std::set<Id> *guessedFocalIds = nullptr);
    // Rebuilds the adjusted GCPs from a ";"-separated file of name, image,
    // x, y, enabled. The points are replaced only when the file gave usable
    // lines; skippedLines (when given) receives the 1-based numbers of the
    // lines not used. False when the file cannot be opened or no line was
    // usable; the bundle is then unchanged. Emits nothing.
    bool importGcpObservations(const QString &path, std::vector<int> *skippedLines = nullptr);

    void notifyRenderChanged() override;

signals:
    void bundleRenderChanged(bool);
    void bundleChanged();
    void posesPriorChanged();

private:
    void copyMembersFrom(const Bundle &other, bool withLandmarks, bool withPriors);
};
