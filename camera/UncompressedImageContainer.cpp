#include "camera/UncompressedImageContainer.h"

UncompressedImageContainer::UncompressedImageContainer(const QImage &image)
{
    setImage(image);
}

UncompressedImageContainer *UncompressedImageContainer::clone() const
{
    return new UncompressedImageContainer(mImage);
}

bool UncompressedImageContainer::isValid() const
{
    return !mImage.isNull();
}

bool UncompressedImageContainer::hasAlphaChannel() const
{
    return mImage.hasAlphaChannel();
}

int UncompressedImageContainer::width() const
{
    return mImage.width();
}

int UncompressedImageContainer::height() const
{
    return mImage.height();
}

bool UncompressedImageContainer::setImage(const QImage &image)
{
    mImage = image;
    return isValid();
}

QImage UncompressedImageContainer::image() const
{
    return mImage;
}
