#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The transformation a user applies to a point cloud, a mesh or the whole
// project, held as photogrammetric parameters: an offset o, omega/phi/kappa
// rotation angles in degrees (R), a transformation point P and a uniform
// scale s. A point x maps to s * R * (x - P) + P + o.
//
// Every change emits changed() once, after all fields are updated, carrying
// affine(). An operation that refuses its arguments throws std::runtime_error
// and leaves the model and its listeners untouched. GUI thread only.
class TransformModel : public QObject
{
    Q_OBJECT
public:
    using Vector = Eigen::Vector3d;

    explicit TransformModel(QObject *parent = nullptr);

    const Vector &offset() const { return mOffset; }
    const Vector &transformationPoint() const { return mPoint; }
    // omega, phi, kappa in degrees.
    const Vector &rotation() const { return mRotation; }
    double scale() const { return mScale; }
    // The matrix of the current parameters, computed on each call.
    Eigen::Affine3d affine() const;

    void setOffset(double x, double y, double z);
    // Moves the centre of rotation and scaling; the transformation changes.
    void setTransformationPoint(double x, double y, double z);
    void setRotation(double omega, double phi, double kappa);
    // Throws "Invalid scale factor" unless scale is finite and above 0.
    void setScale(double scale);

    // Makes v the transformation point, keeping the transformation.
    void movePivot(const Vector &v);
    // movePivot(v), then adds d to the offset.
    void translate(const Vector &d, const Vector &v);
    // movePivot(v), then turns by theta degrees about axis (normalised here;
    // a zero or non-finite axis or angle throws "Invalid rotation axis").
    void rotate(const Vector &axis, double theta, const Vector &v);
    // movePivot(v), then multiplies the scale by f (f finite and above 0,
    // else "Invalid scale factor").
    void scaleBy(const Vector &v, double f);
    // Takes the nearest rotation and the mean scale of a's linear part, with
    // v as transformation point; the result agrees with a at v. A singular or
    // non-finite matrix throws "Invalid transformation matrix".
    void setAffine(const Eigen::Affine3d &a, const Vector &v);

    // The data of the usage event "objectTransform": "offset", "rotation"
    // (omega, phi, kappa), "transformation_point", "scale", "target_objects",
    // "transform_project".
    QVariantMap toEventData(const QStringList &targetObjects, bool transformProject) const;

signals:
    void changed(Eigen::Affine3d affine);

private:
    Eigen::Matrix3d rotationMatrix() const;
    // The offset that keeps the transformation when the point moves to v.
    Vector offsetForPivot(const Vector &v) const;
    void notify();

    Vector mOffset = Vector::Zero();
    Vector mPoint = Vector::Zero();
    Vector mRotation = Vector::Zero();
    double mScale = 1.0;
};

Q_DECLARE_METATYPE(Eigen::Affine3d)
