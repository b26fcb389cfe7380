#include "camera/BlankImageContainer.h"

BlankImageContainer::BlankImageContainer(const QSize &size, QImage::Format format)
    : mSize(size)
    , mFormat(format)
{
}

BlankImageContainer::BlankImageContainer(const QImage &image)
{
    setImage(image);
}

BlankImageContainer *BlankImageContainer::clone() const
{
    return new BlankImageContainer(mSize, mFormat);
}

bool BlankImageContainer::isValid() const
{
    return mSize.width() != 0 || mSize.height() != 0;
}

bool BlankImageContainer::hasAlphaChannel() const
{
    return QImage(1, 1, mFormat).hasAlphaChannel();
}

int BlankImageContainer::width() const
{
    return mSize.width();
}

int BlankImageContainer::height() const
{
    return mSize.height();
}

bool BlankImageContainer::setImage(const QImage &image)
{
    mSize = image.size();
    mFormat = image.format();
    return true;
}

QImage BlankImageContainer::image() const
{
    return QImage(mSize, mFormat);
}
