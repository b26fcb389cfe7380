#pragma once

#include "camera/Pose.h"
#include "core/HolmvarenRenderedObject.h"

#include <Eigen/Core>

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class HolmvarenExternalView;
class HolmvarenExternalViewGroup;
class Pinhole;

namespace avro {
class Decoder;
}

namespace HolmvarenAvro {
void decodeExternalView(avro::Decoder &d, HolmvarenExternalView &view);
void decodeExternalViewGroup(avro::Decoder &d, HolmvarenExternalViewGroup &group);
} // namespace HolmvarenAvro

// A photograph placed in the scene with a known pose, not one of the aligned
// photographs: a spherical panorama or a pinhole photograph whose encoded
// file travels inside the object. Lives in the thread that owns its group.
class HolmvarenExternalView : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    // Base of the embedded image kinds.
    class Image
    {
    public:
        virtual ~Image() = default;
    };

    // A complete encoded image file and the name of its format.
    class EmbeddedImage : public Image
    {
    public:
        // Returns the pixel size the file's header declares, (-1, -1) when it
        // cannot be read; nothing is decoded.
        QSize size() const;

        // Format name handed to the image reader (jpg, png ...).
        QByteArray format;
        QByteArray data;
    };

    class EmbeddedSphericalImage : public EmbeddedImage
    {
    public:
        // Field of view in degrees.
        struct Fov
        {
            double horizontal = 360.0;
            double vertical = 180.0;
        };
        Fov fov;
    };

    class EmbeddedPinholeImage : public EmbeddedImage
    {
    public:
        // focal_length, pixel_width and pixel_height share one length unit;
        // the principal point is in pixels.
        struct Parameters
        {
            double focal_length = 0.0;
            double pixel_width = 0.0;
            double pixel_height = 0.0;
            double principal_point_x = 0.0;
            double principal_point_y = 0.0;
        };
        Parameters parameters;
    };

    // Takes over image; an empty one throws std::logic_error. No parent; rendered.
    HolmvarenExternalView(const QString &name, const Eigen::Vector3d &center, const Eigen::Matrix3d &rotation,
                          std::unique_ptr<Image> image);
    ~HolmvarenExternalView() override;

    const Eigen::Vector3d &center() const { return mCenter; }
    // World point X lies at rotation (X - center) in camera coordinates.
    const Eigen::Matrix3d &rotation() const { return mRotation; }
    const Image *image() const { return mImage.get(); }
    Pose pose() const;

    // Follows a similarity transform [L | t] of the scene, L being s times a
    // rotation (only L's third column sets s); emits modelChanged(false).
    void transform(const Eigen::Matrix<double, 3, 4> &m);

    // Returns the camera of a pinhole image (focal length in pixels =
    // focal_length / mean pixel size), or null when the header is unreadable,
    // the size negative, or a length not positive.
    static std::unique_ptr<Pinhole> makePinholeCamera(const EmbeddedPinholeImage &image);

    void notifyNameChanged() override;
    void notifyRenderChanged() override;

signals:
    void modelChanged(bool flag = false);
    void renderChanged(bool flag = false);

private:
    friend void HolmvarenAvro::decodeExternalView(avro::Decoder &d, HolmvarenExternalView &view);
    friend void HolmvarenAvro::decodeExternalViewGroup(avro::Decoder &d, HolmvarenExternalViewGroup &group);
    // Empty name, not rendered, zero pose, no image; for the decoder.
    HolmvarenExternalView();

    Eigen::Vector3d mCenter = Eigen::Vector3d::Zero();
    Eigen::Matrix3d mRotation = Eigen::Matrix3d::Zero();
    std::unique_ptr<Image> mImage;
};
