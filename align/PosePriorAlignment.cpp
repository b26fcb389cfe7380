#include "align/PosePriorAlignment.h"

#include "align/SimilarityEstimation.h"
#include "camera/Bundle.h"

#include <QSignalBlocker>

bool alignToPosePriors(Bundle &bundle, bool robust)
{
    std::vector<Eigen::Vector3d> source;
    std::vector<Eigen::Vector3d> target;
    std::vector<std::size_t> preciseIndices;
    RTSWeights preciseWeights;
    for (const auto &entry : bundle.views) {
        const auto &view = entry.second;
        if (!bundle.isPoseAndIntrinsicDefined(view))
            continue;
        const auto prior = bundle.poses_prior.find(view.id_pose);
        if (prior == bundle.poses_prior.end())
            continue;
        const Pose &pose = bundle.poses.at(view.id_pose);
        if (prior->second.hasPositionPrecision()) {
            preciseIndices.push_back(source.size());
            preciseWeights.push_back(prior->second.position_precision.cwiseInverse());
        }
        source.push_back(pose.center());
        target.push_back(prior->second.cameraCenter());
    }

    const auto apply = [&bundle](const mvg::geometry::Similarity3 &similarity) {
        applySimilarity(bundle, Pose(similarity.pose.rotation(), similarity.pose.center()), similarity.scale);
    };
    bool success = false;
    if (preciseIndices.size() >= 3) {
        std::vector<Eigen::Vector3d> preciseSource;
        std::vector<Eigen::Vector3d> preciseTarget;
        for (const std::size_t index : preciseIndices) {
            preciseSource.push_back(source[index]);
            preciseTarget.push_back(target[index]);
        }
        const auto similarity = EstimateRTS(preciseSource, preciseTarget, preciseWeights, robust, success);
        if (success) {
            apply(similarity);
            return true;
        }
    }
    const auto similarity =
        EstimateRTS(source, target, RTSWeights(source.size(), Eigen::Vector3d::Ones()), robust, success);
    if (success)
        apply(similarity);
    return success;
}

void applySimilarity(Bundle &bundle, const Pose &transform, double scale)
{
    // X' = s R (X - C) as the affine matrix of Bundle::transform, whose arithmetic
    // moves the poses (motion carried, velocity scaled) and the points.
    Eigen::Matrix<double, 3, 4> matrix;
    matrix.leftCols<3>() = scale * transform.rotation();
    matrix.col(3) = -scale * (transform.rotation() * transform.center());
    const QSignalBlocker blocker(&bundle);
    bundle.transform(matrix, Bundle::TransformPoses | Bundle::TransformLandmarks |
                                 Bundle::TransformGroundControlPoints);
}
