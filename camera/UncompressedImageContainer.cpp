#include "camera/UncompressedImageContainer.h"

bool UncompressedImageContainer::setImage(const QImage &image)
{
    mImage = image;
    return isValid();
}
