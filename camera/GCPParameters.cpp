#include "camera/GCPParameters.h"

namespace {
[[maybe_unused]] const int kTargetTypeMetaType
    = qRegisterMetaType<AbstractGCPParameters::TargetType>("AbstractGCPParameters::TargetType");
}

AbstractGCPParameters *AbstractGCPParameters::create(TargetType type, double size)
{
    switch (type) {
    case Circle:
        return new CircleGCPParameters(size);
    case Square:
        return new SquareTagGCPParameters(size);
    case AprilTag:
        return new AprilTagGCPParameters;
    case Manual:
        break;
    }
    return new ManualTagGCPParameters;
}

double AbstractGCPParameters::sizeOf(const AbstractGCPParameters *parameters)
{
    if (const auto *circle = dynamic_cast<const CircleGCPParameters *>(parameters))
        return circle->diameter;
    if (const auto *square = dynamic_cast<const SquareTagGCPParameters *>(parameters))
        return square->size;
    return 0.0;
}
