#include "crs/HolmvarenCRSArea.h"

#include "crs/HolmvarenCRSPrivate.h"

#include <cmath>
#include <limits>

using namespace osgeo::proj;

namespace korvenda::crs_detail {

HolmvarenCRS::Area makeArea(const metadata::GeographicBoundingBoxNNPtr &box)
{
    return HolmvarenCRS::Area(std::make_shared<const HolmvarenCRS::Area::Private>(
        HolmvarenCRS::Area::Private{box.as_nullable()}));
}

} // namespace korvenda::crs_detail

HolmvarenCRS::Area::Area(double north, double south, double east, double west)
{
    try {
        d = std::make_shared<const Private>(
            Private{metadata::GeographicBoundingBox::create(west, south, east, north).as_nullable()});
    } catch (const std::exception &) {
        d.reset();
    }
}

HolmvarenCRS::Area::Area(std::shared_ptr<const Private> d) : d(std::move(d)) {}

bool HolmvarenCRS::Area::isValid() const
{
    return d != nullptr;
}

double HolmvarenCRS::Area::north() const
{
    return d ? d->box->northBoundLatitude() : std::numeric_limits<double>::quiet_NaN();
}

double HolmvarenCRS::Area::south() const
{
    return d ? d->box->southBoundLatitude() : std::numeric_limits<double>::quiet_NaN();
}

double HolmvarenCRS::Area::east() const
{
    return d ? d->box->eastBoundLongitude() : std::numeric_limits<double>::quiet_NaN();
}

double HolmvarenCRS::Area::west() const
{
    return d ? d->box->westBoundLongitude() : std::numeric_limits<double>::quiet_NaN();
}

double HolmvarenCRS::Area::longitudeExtent() const
{
    return std::fabs(std::fmod(east(), 360.0) - std::fmod(west(), 360.0));
}

double HolmvarenCRS::Area::latitudeExtent() const
{
    return std::fabs(north() - south());
}

bool HolmvarenCRS::Area::contains(const Area &other) const
{
    if (!d || !other.d)
        return false;
    try {
        return d->box->contains(metadata::GeographicExtentNNPtr(NN_NO_CHECK(other.d->box)));
    } catch (const std::exception &) {
        return false;
    }
}

bool HolmvarenCRS::Area::intersects(const Area &other) const
{
    if (!d || !other.d)
        return false;
    try {
        return d->box->intersects(metadata::GeographicExtentNNPtr(NN_NO_CHECK(other.d->box)));
    } catch (const std::exception &) {
        return false;
    }
}

HolmvarenCRS::Area HolmvarenCRS::Area::intersection(const Area &other) const
{
    if (!d || !other.d)
        return Area();
    try {
        auto result = d->box->intersection(metadata::GeographicExtentNNPtr(NN_NO_CHECK(other.d->box)));
        if (auto box = std::dynamic_pointer_cast<metadata::GeographicBoundingBox>(result))
            return Area(std::make_shared<const Private>(Private{box}));
    } catch (const std::exception &) {
    }
    return Area();
}
