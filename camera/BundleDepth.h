#pragma once

namespace BundleDepth {

// A source of scene depth for the pixels of one camera image.
class DepthProvider
{
public:
    virtual ~DepthProvider() = default;
    // Returns the depth along the optical axis (camera-frame z) of the scene
    // seen at pixel (x = column, y = row). Called from several threads at
    // once; throws std::runtime_error when no valid depth is available.
    virtual double depth(float x, float y) const = 0;
};

} // namespace BundleDepth
