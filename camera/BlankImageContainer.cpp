#include "camera/BlankImageContainer.h"

bool BlankImageContainer::setImage(const QImage &image)
{
    mSize = image.size();
    mFormat = image.format();
    return true;
}
