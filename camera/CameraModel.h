#pragma once

#include <Eigen/Core>

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class AbstractShutter;
class Pose;

namespace mvg::cameras {
class IntrinsicBase;
}

// Intrinsic calibration of one camera: image size, lens model, shutter model
// and the locked flag. Every announced change (cameraChanged) rebuilds the
// photogrammetric intrinsic, which all geometry operations use; callers run
// updateIntrinsic once after construction. Lives in the thread that created
// it; const geometry may run concurrently while nothing changes the camera.
class CameraModel : public QObject
{
    Q_OBJECT

public:
    explicit CameraModel(QObject *parent = nullptr);
    CameraModel(int width, int height, QObject *parent = nullptr);
    ~CameraModel() override;

    virtual QString typeName() const = 0;
    // Returns a hash of size, shutter kind and parameters (not of the locked flag).
    virtual uint hash(uint seed = 0) const;
    virtual bool isInFront(const Eigen::Vector3d &point) const;
    virtual bool isFacing(const Eigen::Vector3d &point, const Eigen::Vector3d &normal) const;
    // Projects a camera-frame point; pixel (when given) receives the projection
    // also when it falls outside the image. True when it lies inside.
    virtual bool projectIfVisible(const Eigen::Vector3d &point, bool ignoreDistortion, Eigen::Vector2d *pixel) const;
    virtual bool projectIfFacing(const Eigen::Vector3d &point, const Eigen::Vector3d &normal, bool ignoreDistortion,
                                 Eigen::Vector2d *pixel) const;
    // Returns the length on the surface covered by one pixel at point.
    virtual double footprintAtPoint(const Eigen::Vector3d &point, const Eigen::Vector3d &normal) const;
    virtual double footprint(const Eigen::Vector2d &pixel, const Eigen::Vector3d &normal, double distance) const = 0;
    // Returns a copy without parent, with clones of shutter and intrinsic.
    virtual CameraModel *clone() const = 0;
    // Rebuilds the intrinsic from the fields (always with a global shutter model).
    virtual void updateIntrinsic() = 0;
    // Returns the type id of the camera in the legacy camera table.
    virtual int getFlatbufferCameraType() const = 0;
    // Takes the values of an intrinsic of the camera's own kind; emits nothing.
    // Returns true when anything changed; false for null or another kind.
    virtual bool setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic) = 0;
    // Adopts the intrinsic's shutter kind and values and announces the change.
    bool applyIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    QSize size() const { return QSize(mWidth, mHeight); }
    void setSize(int width, int height);
    void setSize(const QSize &size) { setSize(size.width(), size.height()); }
    bool locked() const { return mLocked; }
    void setLocked(bool locked) { mLocked = locked; }
    // The shutter stays owned by the camera.
    AbstractShutter *shutter() const { return mShutter.get(); }
    // Takes ownership of a non-null shutter; emits nothing.
    void setShutter(AbstractShutter *shutter);
    std::shared_ptr<mvg::cameras::IntrinsicBase> intrinsic() const { return mIntrinsic; }

    // Geometry; all need the intrinsic (updateIntrinsic).
    Eigen::Vector2d project(const Eigen::Vector3d &point, bool ignoreDistortion = false) const;
    Eigen::Vector2d cameraToImage(const Eigen::Vector2d &point) const;
    Eigen::Vector2d imageToCamera(const Eigen::Vector2d &pixel) const;
    bool hasDistortion() const;
    Eigen::Vector2d addDistortion(const Eigen::Vector2d &point) const;
    Eigen::Vector2d removeDistortion(const Eigen::Vector2d &point) const;
    Eigen::Vector2d undistortPixel(const Eigen::Vector2d &pixel) const;
    Eigen::Vector2d distortPixel(const Eigen::Vector2d &pixel) const;
    // Returns the unit viewing ray of a (distorted) pixel.
    Eigen::Vector3d bearingVector(const Eigen::Vector2d &pixel) const;
    // True strictly inside (-0.5, width - 0.5) x (-0.5, height - 0.5).
    bool containsPixel(const Eigen::Vector2d &pixel) const;
    // Projects a world point seen from pose, with the pose's rolling-shutter motion.
    Eigen::Vector2d projectWorldPoint(const Pose &pose, const Eigen::Vector3d &worldPoint,
                                      bool ignoreDistortion = false) const;

signals:
    void cameraChanged();

protected:
    // Copies size, flag, a clone of the shutter and of the intrinsic.
    void copyCameraFrom(const CameraModel &other);
    // Sets the size without announcing it (for setFromIntrinsic).
    bool takeSize(int width, int height);

    std::shared_ptr<mvg::cameras::IntrinsicBase> mIntrinsic;

private:
    std::unique_ptr<AbstractShutter> mShutter;
    int mWidth = 0;
    int mHeight = 0;
    bool mLocked = false;
};
