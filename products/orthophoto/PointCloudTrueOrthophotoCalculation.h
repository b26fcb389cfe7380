#pragma once

#include "products/orthophoto/TrueOrthophotoCalculation.h"

#include <cstdint>
#include <vector>

class HolmvarenPointCloud;

// The true orthophoto of a point cloud: every point of a visible class is
// drawn as the one pixel its world x, y fall in, the highest per pixel (with
// groundOrthophoto the lowest; the earlier on equal depth), then every tile
// is cleaned up (TrueOrthophotoCleanUp) with a radius of 12 pixels.
class PointCloudTrueOrthophotoCalculation : public TrueOrthophotoCalculation
{
public:
    static constexpr std::uint32_t DefaultRadius = 12;

    explicit PointCloudTrueOrthophotoCalculation(const HolmvarenPointCloud *cloud);

    // A null result for a cloud without live points.
    std::shared_ptr<HolmvarenDOF> run(Approximator::Proxy *proxy) override;

    // Uploads the live points of visible classes, each moved to the centre
    // of its output pixel, and sets the attributes.
    void uploadPoints();
    // The widest and the highest tile.
    static QSize largestTileSize(const std::vector<HolmvarenDOF::Subimage> &tiles);

    std::uint32_t radius = DefaultRadius;

private:
    const HolmvarenPointCloud *mCloud;
    std::uint64_t mVertexCount = 0;
};
