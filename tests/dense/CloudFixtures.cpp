#include "tests/dense/CloudFixtures.h"

#include <random>

namespace korvenda::test {

HolmvarenPointCloud::Ptr cloudOf(const std::vector<Eigen::Vector3f> &positions)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->points()->reserve(positions.size());
    for (const Eigen::Vector3f &p : positions) {
        PointXYZRGBL point;
        point.x = p.x();
        point.y = p.y();
        point.z = p.z();
        cloud->points()->push_back(point);
    }
    cloud->resetHistory();
    return cloud;
}

std::vector<Eigen::Vector3f> flatSquare(std::size_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Eigen::Vector3f> positions;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = unit(random);
        const float y = unit(random);
        positions.emplace_back(x, y, 0.0f);
    }
    return positions;
}

std::vector<Eigen::Vector3f> normalsOf(const HolmvarenPointCloud &cloud)
{
    std::vector<Eigen::Vector3f> normals;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const PointXYZRGBL &p = cloud.point(i);
        normals.emplace_back(p.normalX, p.normalY, p.normalZ);
    }
    return normals;
}

} // namespace korvenda::test
