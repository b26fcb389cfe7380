#include "model/ImageMetadata.h"

ImageMetadata::ImageMetadata(std::uint64_t id, bool enabled, QObject *parent)
    : QObject(parent)
    , mId(id)
    , mEnabled(enabled)
{
}

ImageMetadata::ImageMetadata(const ImageMetadata &other)
    : QObject(other.parent())
    , mId(other.mId)
    , mEnabled(other.mEnabled)
    , mInfo(other.mInfo)
{
}

void ImageMetadata::setEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    mEnabled = enabled;
    Q_EMIT metadataChanged();
}
