#pragma once

#include <Eigen/Core>

namespace mvg::features {

// A keypoint with position (pixels), scale (pixels) and orientation (radians),
// stored as four 32-bit floats in this order.
class SIOPointFeature
{
public:
    SIOPointFeature() = default;
    SIOPointFeature(float x, float y, float scale, float orientation)
        : mX(x), mY(y), mScale(scale), mOrientation(orientation)
    {
    }

    float x() const { return mX; }
    float y() const { return mY; }
    float scale() const { return mScale; }
    float orientation() const { return mOrientation; }
    Eigen::Vector2f coords() const { return Eigen::Vector2f(mX, mY); }

    bool operator==(const SIOPointFeature &o) const
    {
        return mX == o.mX && mY == o.mY && mScale == o.mScale && mOrientation == o.mOrientation;
    }

private:
    float mX = 0.0f;
    float mY = 0.0f;
    float mScale = 0.0f;
    float mOrientation = 0.0f;
};

static_assert(sizeof(SIOPointFeature) == 16, "keypoint records are four packed floats");

} // namespace mvg::features
