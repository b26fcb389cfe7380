#include "model/HolmvarenExternalView.h"

#include "camera/Pinhole.h"

#include <QBuffer>
#include <QImageReader>

#include <stdexcept>

QSize HolmvarenExternalView::EmbeddedImage::size() const
{
    QByteArray shared = data; // shares the bytes, no copy
    QBuffer buffer(&shared);
    if (!buffer.open(QIODevice::ReadOnly))
        return QSize(-1, -1);
    QImageReader reader(&buffer, format);
    if (!reader.canRead())
        return QSize(-1, -1);
    return reader.size();
}

HolmvarenExternalView::HolmvarenExternalView() = default;

HolmvarenExternalView::HolmvarenExternalView(const QString &name, const Eigen::Vector3d &center,
                                             const Eigen::Matrix3d &rotation, std::unique_ptr<Image> image)
    : mCenter(center)
    , mRotation(rotation)
    , mImage(std::move(image))
{
    if (!mImage)
        throw std::logic_error("`image` cannot be empty");
    this->name = name;
    rendered = true;
}

HolmvarenExternalView::~HolmvarenExternalView() = default;

Pose HolmvarenExternalView::pose() const
{
    return Pose(mRotation, mCenter);
}

void HolmvarenExternalView::transform(const Eigen::Matrix<double, 3, 4> &m)
{
    const Eigen::Matrix3d linear = m.leftCols<3>();
    const double scale = linear.col(2).norm();
    const Eigen::Matrix3d rotation = linear / scale;
    const Eigen::Vector3d translation = m.col(3) / scale;
    const Pose moved = pose().compose(Pose::fromRotationTranslation(rotation, translation).inverse());
    mCenter = scale * moved.center();
    mRotation = moved.rotation();
    Q_EMIT modelChanged(false);
}

std::unique_ptr<Pinhole> HolmvarenExternalView::makePinholeCamera(const EmbeddedPinholeImage &image)
{
    const QSize size = image.size();
    if (size.width() < 0 || size.height() < 0)
        return nullptr;
    const EmbeddedPinholeImage::Parameters &p = image.parameters;
    if (!(p.focal_length > 0.0) || !(p.pixel_width > 0.0) || !(p.pixel_height > 0.0))
        return nullptr;
    const double focal = p.focal_length / ((p.pixel_width + p.pixel_height) * 0.5);
    auto camera = std::make_unique<Pinhole>(size.width(), size.height(), nullptr, focal, p.principal_point_x,
                                            p.principal_point_y);
    camera->updateIntrinsic();
    return camera;
}

void HolmvarenExternalView::notifyNameChanged()
{
    Q_EMIT modelChanged(false);
}

void HolmvarenExternalView::notifyRenderChanged()
{
    Q_EMIT renderChanged(false);
}
