#pragma once

#include "crs/HolmvarenCRS.h"

#include <memory>

// A geographic bounding box in degrees; west greater than east crosses the
// antimeridian. The default value is empty. Immutable; copies share the box.
class HolmvarenCRS::Area
{
public:
    class Builder;
    struct Private;

    Area() = default;
    Area(double north, double south, double east, double west);
    explicit Area(std::shared_ptr<const Private> d);

    bool isValid() const;
    // NaN for the empty area.
    double north() const;
    double south() const;
    double east() const;
    double west() const;
    double longitudeExtent() const;
    double latitudeExtent() const;

    bool contains(const Area &other) const;
    bool intersects(const Area &other) const;
    Area intersection(const Area &other) const;

    const std::shared_ptr<const Private> &privatePart() const { return d; }

private:
    std::shared_ptr<const Private> d;
};
