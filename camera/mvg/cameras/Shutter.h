#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <memory>

namespace mvg::cameras {

// When, within one exposure, a pixel was captured: normalised time from -1
// (top image edge) to +1 (bottom edge), 0 for a global shutter.
class AbstractShutterModel
{
public:
    AbstractShutterModel(std::uint32_t width, std::uint32_t height) : mWidth(width), mHeight(height) {}
    virtual ~AbstractShutterModel() = default;

    std::uint32_t width() const { return mWidth; }
    std::uint32_t height() const { return mHeight; }
    virtual double timeAtPixel(const Eigen::Vector2d &pixel) const = 0;
    virtual std::shared_ptr<AbstractShutterModel> clone() const = 0;

private:
    std::uint32_t mWidth;
    std::uint32_t mHeight;
};

class GlobalShutter : public AbstractShutterModel
{
public:
    using AbstractShutterModel::AbstractShutterModel;
    double timeAtPixel(const Eigen::Vector2d &) const override { return 0.0; }
    std::shared_ptr<AbstractShutterModel> clone() const override { return std::make_shared<GlobalShutter>(*this); }
};

class RollingShutter : public AbstractShutterModel
{
public:
    using AbstractShutterModel::AbstractShutterModel;
    // Returns (y + 0.5) / height * 2 - 1; an image without rows has no readout and gives 0.
    double timeAtPixel(const Eigen::Vector2d &pixel) const override
    {
        if (height() == 0)
            return 0.0;
        return (pixel.y() + 0.5) / height() * 2.0 - 1.0;
    }
    std::shared_ptr<AbstractShutterModel> clone() const override { return std::make_shared<RollingShutter>(*this); }
};

} // namespace mvg::cameras
