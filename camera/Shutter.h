#pragma once

#include <Eigen/Core>

#include <cstdint>

// The shutter model of a camera: the normalised exposure time of a pixel,
// from -1 at the top image edge to +1 at the bottom edge (0 for a global
// shutter). Stateless; the kind is the dynamic class. Owned by one camera.
class AbstractShutter
{
public:
    virtual ~AbstractShutter() = default;
    // Returns a new shutter of the same class, owned by the caller.
    virtual AbstractShutter *clone() const = 0;
    // Returns timeAtNormalized((x + 0.5) / width, (y + 0.5) / height); a zero
    // width or height counts as the middle of the image along that axis.
    virtual double timeAtPixel(const Eigen::Vector2d &pixel, std::uint64_t width, std::uint64_t height) const;
    virtual double timeAtNormalized(const Eigen::Vector2d &point) const = 0;
};

class GlobalShutter : public AbstractShutter
{
public:
    AbstractShutter *clone() const override { return new GlobalShutter; }
    double timeAtNormalized(const Eigen::Vector2d &) const override { return 0.0; }
};

class RollingShutter : public AbstractShutter
{
public:
    AbstractShutter *clone() const override { return new RollingShutter; }
    // Returns 2 v - 1; the column plays no part.
    double timeAtNormalized(const Eigen::Vector2d &point) const override { return 2.0 * point.y() - 1.0; }
};
