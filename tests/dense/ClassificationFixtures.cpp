#include "tests/dense/ClassificationFixtures.h"

#include <algorithm>

namespace korvenda::test {

std::unique_ptr<Classification> classificationOnGrid(const Eigen::MatrixXd &heights, const Origin &dsmOrigin,
                                                     float cellSize, const Eigen::MatrixXi &labels)
{
    auto classification = std::make_unique<Classification>();
    auto options = std::make_shared<Classification::Options>();
    options->dsmOptions->cellSize = cellSize;
    classification->setOptions(options);
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    dsm->setOrigin(dsmOrigin);
    dsm->setGridCellSize(cellSize);
    dsm->heightGrid() = heights;
    classification->setDsm(dsm);
    classification->labels() =
        labels.size() == 0 ? Eigen::MatrixXi::Zero(heights.rows(), heights.cols()) : labels;
    return classification;
}

HolmvarenPointCloud::Ptr classifiedCloud(const std::vector<Eigen::Vector3f> &positions,
                                         const std::vector<int> &codes, const Origin &origin,
                                         const std::vector<int> &hiddenCodes)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(origin);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        PointXYZRGBL p;
        p.x = positions[i].x();
        p.y = positions[i].y();
        p.z = positions[i].z();
        p.setCode(std::uint8_t(codes[i]));
        cloud->points()->push_back(p);
        const bool hidden = std::find(hiddenCodes.begin(), hiddenCodes.end(), codes[i]) != hiddenCodes.end();
        cloud->pointClasses().emplace(std::uint8_t(codes[i]), HolmvarenPointCloud::PointClass{!hidden, QString()});
    }
    cloud->resetHistory();
    return cloud;
}

std::vector<bool> selectionOf(const HolmvarenPointCloud &cloud)
{
    std::vector<bool> flags;
    for (std::size_t i = 0; i < cloud.size(); ++i)
        flags.push_back(cloud.point(i).isSelected());
    return flags;
}

std::vector<int> codesOf(const HolmvarenPointCloud &cloud)
{
    std::vector<int> codes;
    for (std::size_t i = 0; i < cloud.size(); ++i)
        codes.push_back(cloud.point(i).code());
    return codes;
}

} // namespace korvenda::test
