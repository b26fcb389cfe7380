#include "model/HolmvarenDOF.h"

#include "camera/AbstractImageContainer.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "model/HolmvarenImageSet.h"

#include <algorithm>
#include <cmath>

HolmvarenDOF::Subimage::Subimage()
    : container(std::make_unique<CompressedRgbaImageContainer>())
{
}

HolmvarenDOF::Subimage::Subimage(const QImage &image, const QPoint &offset, const std::shared_ptr<Data> &data,
                                 HolmvarenDOF *owner)
    : container(std::make_unique<CompressedRgbaImageContainer>(image))
    , offset(offset)
    , data(data)
    , dof(owner)
{
}

HolmvarenDOF::Subimage::Subimage(const AbstractImageContainer &container, const QPoint &offset,
                                 const std::shared_ptr<Data> &data, HolmvarenDOF *owner)
    : container(container.clone())
    , offset(offset)
    , data(data)
    , dof(owner)
{
}

HolmvarenDOF::Subimage::Subimage(const Subimage &other)
    : GeoreferencedImage(other)
    , container(other.container ? other.container->clone() : nullptr)
    , offset(other.offset)
    , data(other.data)
{
}

HolmvarenDOF::Subimage::Subimage(Subimage &&other) noexcept
    : container(std::move(other.container))
    , offset(other.offset)
    , data(std::move(other.data))
    , dof(other.dof)
{
}

HolmvarenDOF::Subimage &HolmvarenDOF::Subimage::operator=(const Subimage &other)
{
    if (this != &other) {
        container.reset(other.container ? other.container->clone() : nullptr);
        offset = other.offset;
        data = other.data;
    }
    return *this;
}

HolmvarenDOF::Subimage &HolmvarenDOF::Subimage::operator=(Subimage &&other) noexcept
{
    if (this != &other) {
        container = std::move(other.container);
        offset = other.offset;
        data = std::move(other.data);
        dof = other.dof;
    }
    return *this;
}

HolmvarenDOF::Subimage::~Subimage()
{
    data.reset();
    container.reset();
}

QPointF HolmvarenDOF::Subimage::worldToPixel(const QPointF &world) const
{
    return dof->worldToPixel(world) - QPointF(offset);
}

QPointF HolmvarenDOF::Subimage::pixelToWorld(const QPointF &pixel) const
{
    return dof->pixelToWorld(pixel + QPointF(offset));
}

Eigen::Vector2d HolmvarenDOF::Subimage::worldToPixel(const Eigen::Vector3d &point) const
{
    return dof->worldToPixel(point) - Eigen::Vector2d(offset.x(), offset.y());
}

Eigen::Vector3d HolmvarenDOF::Subimage::pixelToWorld3D(const QPointF &pixel) const
{
    return dof->pixelToWorld3D(pixel + QPointF(offset));
}

std::size_t HolmvarenDOF::Subimage::width() const
{
    return container ? std::size_t(std::max(0, container->width())) : 0;
}

std::size_t HolmvarenDOF::Subimage::height() const
{
    return container ? std::size_t(std::max(0, container->height())) : 0;
}

double HolmvarenDOF::Subimage::worldWidth() const
{
    return dof->worldInfo().scale.x() * double(width());
}

double HolmvarenDOF::Subimage::worldHeight() const
{
    return -dof->worldInfo().scale.y() * double(height());
}

QRectF HolmvarenDOF::Subimage::worldRect() const
{
    return QRectF(pixelToWorld(QPointF(0.0, 0.0)), QSizeF(worldWidth(), -worldHeight()));
}

HolmvarenDOF::HolmvarenDOF() = default;

HolmvarenDOF::HolmvarenDOF(std::vector<Subimage> &&subimages, const OrthophotoWorldInfo &worldInfo,
                           const QString &name)
    : mSubimages(std::move(subimages))
    , mWorldInfo(worldInfo)
{
    this->name = name;
    for (Subimage &tile : mSubimages)
        tile.dof = this;
    normalizeSubimageOffsets();
}

HolmvarenDOF::~HolmvarenDOF() = default;

void HolmvarenDOF::notifyNameChanged()
{
    Q_EMIT dofNameChanged();
}

void HolmvarenDOF::notifyRenderChanged()
{
    Q_EMIT dofRenderChanged(false);
}

double HolmvarenDOF::worldWidth() const
{
    return mWorldInfo.scale.x() * double(imageSize().width());
}

double HolmvarenDOF::worldHeight() const
{
    return -mWorldInfo.scale.y() * double(imageSize().height());
}

QRectF HolmvarenDOF::worldRect() const
{
    const double a = mWorldInfo.scale.x();
    const double e = mWorldInfo.scale.y();
    const double b = mWorldInfo.skew.x();
    const double d = mWorldInfo.skew.y();
    const double x0 = mWorldInfo.position.x() - 0.5 * std::sqrt(a * a + b * b);
    const double y0 = mWorldInfo.position.y() + 0.5 * std::sqrt(e * e + d * d);
    return QRectF(x0, y0, worldWidth(), -worldHeight());
}

QPointF HolmvarenDOF::worldToPixel(const QPointF &world) const
{
    return mWorldInfo.worldToPixel(world);
}

QPointF HolmvarenDOF::pixelToWorld(const QPointF &pixel) const
{
    return mWorldInfo.pixelToWorld(pixel);
}

Eigen::Vector2d HolmvarenDOF::worldToPixel(const Eigen::Vector3d &point) const
{
    return mWorldInfo.worldToPixel(point);
}

Eigen::Vector3d HolmvarenDOF::pixelToWorld3D(const QPointF &pixel) const
{
    return mWorldInfo.pixelToWorld3D(pixel);
}

std::size_t HolmvarenDOF::width() const
{
    return std::size_t(std::max(0, imageSize().width()));
}

std::size_t HolmvarenDOF::height() const
{
    return std::size_t(std::max(0, imageSize().height()));
}

QSize HolmvarenDOF::imageSize() const
{
    int right = 0;
    int bottom = 0;
    for (const Subimage &tile : mSubimages) {
        right = std::max(right, tile.offset.x() + int(tile.width()));
        bottom = std::max(bottom, tile.offset.y() + int(tile.height()));
    }
    return QSize(right, bottom);
}

double HolmvarenDOF::resolution() const
{
    return std::abs(mWorldInfo.scale.x());
}

double HolmvarenDOF::resolutionY() const
{
    return std::abs(mWorldInfo.scale.y());
}

bool HolmvarenDOF::hasData() const
{
    return firstData() != nullptr;
}

std::shared_ptr<HolmvarenDOF::Data> HolmvarenDOF::firstData() const
{
    for (const Subimage &tile : mSubimages) {
        if (tile.data)
            return tile.data;
    }
    return nullptr;
}

void HolmvarenDOF::setImageDirectory(const QDir &dir)
{
    for (Subimage &tile : mSubimages)
        if (tile.data && tile.data->imageSet)
            tile.data->imageSet->setDirectory(dir);
}

OrthophotoWorldInfo HolmvarenDOF::worldInfoAt(const QPoint &p) const
{
    OrthophotoWorldInfo info = mWorldInfo;
    double x = 0.0;
    double y = 0.0;
    mWorldInfo.pixelToWorld(p.x() + 0.5, p.y() + 0.5, x, y);
    info.position = {x, y};
    return info;
}

void HolmvarenDOF::normalizeSubimageOffsets()
{
    const QSize size = imageSize();
    int minX = size.width();
    int minY = size.height();
    for (const Subimage &tile : mSubimages) {
        minX = std::min(minX, tile.offset.x());
        minY = std::min(minY, tile.offset.y());
    }
    for (Subimage &tile : mSubimages)
        tile.offset -= QPoint(minX, minY);
    mWorldInfo = worldInfoAt(QPoint(minX, minY));
}

void HolmvarenDOF::setSubimages(const std::vector<Subimage> &subimages)
{
    mSubimages = subimages;
    for (Subimage &tile : mSubimages)
        tile.dof = this;
    normalizeSubimageOffsets();
    mGenerated = true;
    Q_EMIT dofModelChanged();
}

QDataStream &operator<<(QDataStream &stream, const HolmvarenDOF::Ptr &)
{
    return stream;
}

QDataStream &operator>>(QDataStream &stream, HolmvarenDOF::Ptr &)
{
    return stream;
}

void HolmvarenDOF::Data::dropPrepared()
{
    prepared = false;
    projectedX.clear();
    projectedY.clear();
    projectedWindow.clear();
    projectableCells.clear();
    chosenCells.clear();
}
