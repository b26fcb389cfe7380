#pragma once

#include "core/HolmvarenRenderedObject.h"
#include "model/LoadSaveFormat.h"

#include <memory>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <Eigen/Core>

class CsHandler;
class HolmvarenPointCloud;

// A longitudinal profile: a vertical section through a point cloud along a
// line drawn in plan. Frames: plan (the definition line, project x, y),
// profile (x the station along the definition line, y the height minus
// origin z) and local 3-D (minus origin). Members are written directly;
// writing one emits nothing, so a writer calls the notify hooks afterwards.
// Lives in one thread; nothing locks.
class HolmvarenProfile : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Ptr = std::shared_ptr<HolmvarenProfile>;

    // A user's note placed on the profile.
    struct Annotation
    {
        QString name;
        // In profile coordinates.
        QPointF position2d;
        // The same place in three dimensions.
        Eigen::Vector3d position3d = Eigen::Vector3d::Zero();
    };

    // Named "New profile" (translated now), not rendered, every list empty.
    HolmvarenProfile();
    ~HolmvarenProfile() override;

    int id() const { return mId; }
    void setId(int id) { mId = id; }

    // Emits profileModelChanged(false).
    void notifyNameChanged() override;
    // Emits profileRenderChanged(false).
    void notifyRenderChanged() override;
    virtual bool isTransverse() const;

    // The cloud points taken for the section; shared (a transverse profile
    // shares its source's cloud). Non-null in every profile a project holds.
    std::shared_ptr<HolmvarenPointCloud> points3d;
    // The section line in profile coordinates.
    QVector<QPointF> line2d;
    // The plan polyline the profile runs along (a transverse profile: its cross line).
    QVector<QPointF> definitionLine;
    // The section's cloud points in profile coordinates, ascending station.
    QVector<QPointF> points2d;
    // The section line in local 3-D coordinates.
    std::vector<Eigen::Vector3d> line3d;
    std::vector<Annotation> annotations;
    // Profiles cut at one place through different clouds in one calculation.
    int groupId = 0;
    // HolmvarenCloud::id of the source cloud.
    int cloudId = 0;
    // Spacing of the transverse profiles; -1 when none were calculated.
    float transverseDistance = -1.0f;
    // Origin of the local and profile frames (the source cloud's origin).
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();

signals:
    void profileRenderChanged(bool reset_view = false);
    void profileModelChanged(bool reset_view = false);

private:
    // The profile-line number, shared by a longitudinal profile and its transverse profiles.
    int mId = 0;
};

// Saves profiles through format with a copy of coordinates; throws
// std::invalid_argument with the messages joined by blanks when the result
// carries the error bit, and returns it otherwise.
LoadSaveResult writeProfilesFile(const std::shared_ptr<LoadSaveFormat<std::vector<HolmvarenProfile::Ptr>>> &format,
                                 const std::vector<HolmvarenProfile::Ptr> &profiles, const QString &path,
                                 Approximator::Proxy *progress, const CsHandler &coordinates);
