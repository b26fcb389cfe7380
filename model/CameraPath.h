#pragma once

#include <Eigen/Core>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One camera position of a path: centre in project coordinates and the
// camera orientation.
struct CameraPathPosition
{
    Eigen::Vector3d center = Eigen::Vector3d::Zero();
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
};

// A recorded fly-through of the 3-D view. Every edit moves `modified` to now;
// `created` changes only when a path is read. Not thread-safe.
class CameraPath
{
public:
    using Ptr = std::shared_ptr<CameraPath>;

    // No positions, null description, duration 10 s, created = modified = now.
    CameraPath();

    const std::vector<CameraPathPosition> &positions() const { return mPositions; }
    const QString &description() const { return mDescription; }
    // Seconds of the whole recording.
    int32_t duration() const { return mDuration; }
    const QDateTime &created() const { return mCreated; }
    const QDateTime &modified() const { return mModified; }

    void setDescription(const QString &description);
    void setDuration(int32_t duration);
    void addPosition(const CameraPathPosition &position);
    // index must be a valid position index.
    void setPosition(std::size_t index, const CameraPathPosition &position);
    void removePosition(std::size_t index);
    void touch();

    // Moves every position by the affine transform [L | t]: centres by L and
    // t, orientations by the rotation of L (its scale removed, so they stay
    // orthonormal). Does not touch `modified`.
    void transform(const Eigen::Matrix<double, 3, 4> &m);

    // Direct access for the readers; no touch.
    std::vector<CameraPathPosition> &positionsRef() { return mPositions; }
    void setStoredValues(const QString &description, int32_t duration, const QDateTime &created,
                         const QDateTime &modified);

private:
    std::vector<CameraPathPosition> mPositions;
    QString mDescription;
    int32_t mDuration = 10;
    QDateTime mCreated;
    QDateTime mModified;
};
