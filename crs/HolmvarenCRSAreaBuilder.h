#pragma once

#include "crs/HolmvarenCRSArea.h"

#include <array>
#include <memory>

// Collects the area of points given in any CRS (through WGS 84). Used by one
// thread at a time; can be built again after more points.
class HolmvarenCRS::Area::Builder
{
public:
    // With normalizeAxes, points are (easting, northing) or (longitude,
    // latitude) whatever the CRS's own axis order and directions.
    Builder(const HolmvarenCRS &crs, bool normalizeAxes);
    ~Builder();

    // The point as (x, y, z, t) in the builder's CRS.
    void add(const std::array<double, 4> &point);
    // Returns the empty area until a point transformed to finite values.
    Area build() const;

private:
    std::shared_ptr<Transformer> transformer;
    double north;
    double south;
    double east;
    double west;
};
