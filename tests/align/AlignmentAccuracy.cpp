#include "tests/align/AlignmentAccuracy.h"

#include "camera/Bundle.h"
#include "camera/mvg/SimilarityFromCorrespondences.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

AlignmentAccuracy alignmentAccuracy(const Bundle &bundle, const synthetic::SceneTruth &truth)
{
    AlignmentAccuracy accuracy;
    const std::size_t n = truth.views.size();
    for (std::size_t i = 1; i < n; ++i)
        accuracy.meanBaseline += (truth.views[i].pose.centre - truth.views[i - 1].pose.centre).norm();
    if (n > 1)
        accuracy.meanBaseline /= static_cast<double>(n - 1);

    std::vector<std::size_t> oriented;
    for (std::size_t i = 0; i < n; ++i)
        if (bundle.poses.count(i))
            oriented.push_back(i);
    accuracy.oriented = oriented.size();
    if (oriented.size() < 3)
        return accuracy;

    const auto columns = static_cast<Eigen::Index>(oriented.size());
    Eigen::Matrix3Xd estimated(3, columns), expected(3, columns);
    for (Eigen::Index k = 0; k < columns; ++k) {
        estimated.col(k) = bundle.poses.at(oriented[static_cast<std::size_t>(k)]).center();
        expected.col(k) = truth.views[oriented[static_cast<std::size_t>(k)]].pose.centre;
    }
    accuracy.ok = true;
    accuracy.similarity = similarityFromCorrespondences(estimated, expected, true, &accuracy.ok);
    if (!accuracy.ok)
        return accuracy;
    const Eigen::Matrix3d sR = accuracy.similarity.topLeftCorner<3, 3>();
    const Eigen::Matrix3d rotation = sR / std::cbrt(sR.determinant());
    std::vector<double> angles, centres;
    for (Eigen::Index k = 0; k < columns; ++k) {
        const std::size_t i = oriented[static_cast<std::size_t>(k)];
        const Eigen::Matrix3d mapped = bundle.poses.at(i).rotation() * rotation.transpose();
        angles.push_back(Eigen::AngleAxisd(truth.views[i].pose.rotation.transpose() * mapped).angle() * kDegrees);
        const Eigen::Vector3d centre = sR * estimated.col(k) + accuracy.similarity.topRightCorner<3, 1>();
        centres.push_back((centre - expected.col(k)).norm());
    }
    accuracy.medianRotationDegrees = median(angles);
    accuracy.medianCentreError = median(centres);
    return accuracy;
}
