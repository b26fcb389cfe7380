#include "js/ImageData.h"

#include "model/HolmvarenImageSet.h"

#include <QJSEngine>

#include <optional>
#include <stdexcept>

namespace Holmvaren::js {

namespace {

void setOptional(QJSValue &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.setProperty(key, *value);
}

QJSValue makeModel(QJSEngine &engine, const BundleMetadataTags::MakeModel &names)
{
    QJSValue object = engine.newObject();
    object.setProperty(QStringLiteral("make"), names.make);
    object.setProperty(QStringLiteral("model"), names.model);
    return object;
}

QJSValue angles(QJSEngine &engine, const BundleMetadataTags::Orientation &orientation)
{
    QJSValue object = engine.newObject();
    object.setProperty(QStringLiteral("yaw"), orientation.yaw);
    object.setProperty(QStringLiteral("pitch"), orientation.pitch);
    object.setProperty(QStringLiteral("roll"), orientation.roll);
    return object;
}

} // namespace

ImageData::ImageData(const std::shared_ptr<HolmvarenImageSet> &imageSet, int viewId, QObject *parent)
    : QObject(parent), mImageSet(imageSet), mViewId(viewId)
{
}

bool ImageData::enabled() const
{
    const auto set = mImageSet.lock();
    if (!set || !set->metadata().count(mViewId))
        return false;
    return set->imageMetadata(mViewId)->isEnabled();
}

void ImageData::setEnabled(bool enabled)
{
    const auto set = mImageSet.lock();
    if (set && set->metadata().count(mViewId))
        set->imageMetadata(mViewId)->setEnabled(enabled);
}

QString ImageData::name() const
{
    const auto set = mImageSet.lock();
    return set ? set->imageName(mViewId) : QString();
}

QString ImageData::path() const
{
    const auto set = mImageSet.lock();
    if (!set || !set->bundle()->views.count(mViewId))
        return QString();
    return set->imagePath(mViewId);
}

QJSValue ImageData::metadata() const
{
    const auto set = mImageSet.lock();
    QJSEngine *engine = qjsEngine(this);
    if (!set || !engine || !set->metadata().count(mViewId))
        return QJSValue();
    const std::optional<BundleMetadataTags> &info = set->imageMetadata(mViewId)->info();
    if (!info)
        return QJSValue();

    QJSValue object = engine->newObject();
    object.setProperty(QStringLiteral("camera"), makeModel(*engine, info->camera));
    object.setProperty(QStringLiteral("lens"), makeModel(*engine, info->lens));
    object.setProperty(QStringLiteral("width"), info->image_size.width());
    object.setProperty(QStringLiteral("height"), info->image_size.height());
    setOptional(object, QStringLiteral("focalLength"), info->focal_length);
    setOptional(object, QStringLiteral("focalLength35mm"), info->focal_length_in_35mm);
    if (info->original_datetime.isValid())
        object.setProperty(QStringLiteral("captureTime"), info->original_datetime.toString(Qt::ISODate));
    const BundleMetadataTags::Geolocation &geolocation = info->geolocation;
    if (geolocation.latitude && geolocation.longitude) {
        QJSValue gps = engine->newObject();
        setOptional(gps, QStringLiteral("latitude"), geolocation.latitude);
        setOptional(gps, QStringLiteral("longitude"), geolocation.longitude);
        setOptional(gps, QStringLiteral("altitude"), geolocation.altitude);
        setOptional(gps, QStringLiteral("relativeAltitude"), geolocation.relative_altitude);
        object.setProperty(QStringLiteral("gps"), gps);
    }
    if (info->gimbal_orientation)
        object.setProperty(QStringLiteral("gimbal"), angles(*engine, *info->gimbal_orientation));
    if (info->flight_orientation)
        object.setProperty(QStringLiteral("flight"), angles(*engine, *info->flight_orientation));
    return object;
}

} // namespace Holmvaren::js
