#include "io/formats/FileCoordinates.h"

#include "model/LoadSaveFormat.h"
#include "model/PointXYZRGBL.h"

namespace {

CsHandler normalizedOf(const LoadSaveOptions &options)
{
    return options.csHandler ? options.csHandler->normalized() : CsHandler::defaultHandler().normalized();
}

} // namespace

FileCoordinates::FileCoordinates(const LoadSaveOptions &options) : mHandler(normalizedOf(options))
{
}

Eigen::Vector3d FileCoordinates::toFile(double x, double y, double z) const
{
    return {mHandler.firstValue(x, y), mHandler.secondValue(x, y), mHandler.thirdValue(z)};
}

Eigen::Vector3d FileCoordinates::toFile(const Origin &origin, const PointXYZRGBL &point) const
{
    return toFile(origin.x + double(point.x), origin.y + double(point.y), origin.z + double(point.z));
}

Eigen::Vector3d FileCoordinates::fromFile(double first, double second, double third) const
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    mHandler.setFirstValue(x, y, first);
    mHandler.setSecondValue(x, y, second);
    mHandler.setThirdValue(z, third);
    return {x, y, z};
}

bool OriginAnchor::anchor(const Eigen::Vector3d &position)
{
    if (mSet)
        return false;
    mOrigin = Origin{position.x(), position.y(), position.z()};
    mSet = true;
    return true;
}

void OriginAnchor::place(const Eigen::Vector3d &position, PointXYZRGBL &point) const
{
    point.x = static_cast<float>(position.x() - mOrigin.x);
    point.y = static_cast<float>(position.y() - mOrigin.y);
    point.z = static_cast<float>(position.z() - mOrigin.z);
}
