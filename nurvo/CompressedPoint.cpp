#include "nurvo/CompressedPoint.h"

#include "nurvo/HalfAngles.h"

#include <Imath/half.h>

CompressedPoint compressPoint(const Point &point)
{
    CompressedPoint packed;
    packed.x = point.position[0];
    packed.y = point.position[1];
    packed.z = point.position[2];
    packed.viewIndex = point.viewIndex;
    const std::uint32_t angles = normalToHalfAngles(Eigen::Vector3f(point.normal[0], point.normal[1], point.normal[2]));
    packed.normalA = static_cast<std::uint16_t>(angles & 0xFFFFu);
    packed.normalB = static_cast<std::uint16_t>(angles >> 16);
    packed.scale = Imath::half(point.scale).bits();
    packed.red = point.red;
    packed.green = point.green;
    packed.blue = point.blue;
    return packed;
}

Point expandPoint(const CompressedPoint &packed)
{
    Point point;
    point.position[0] = packed.x;
    point.position[1] = packed.y;
    point.position[2] = packed.z;
    point.viewIndex = packed.viewIndex;
    Imath::half a, b, scale;
    a.setBits(packed.normalA);
    b.setBits(packed.normalB);
    scale.setBits(packed.scale);
    const Eigen::Vector3f normal = normalFromHalfAngles(a, b);
    for (int i = 0; i < 3; ++i)
        point.normal[i] = normal[i];
    point.scale = float(scale);
    point.red = packed.red;
    point.green = packed.green;
    point.blue = packed.blue;
    return point;
}
