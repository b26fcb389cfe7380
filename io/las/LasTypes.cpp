#include "io/las/LasTypes.h"

namespace las {

int pointFormatSize(int format)
{
    static const int sizes[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    return format >= 0 && format <= 10 ? sizes[format] : 0;
}

std::uint16_t minimumHeaderSize(int versionMinor)
{
    return versionMinor >= 4 ? HeaderSize14 : versionMinor == 3 ? HeaderSize13 : HeaderSize12;
}

} // namespace las
