#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/cameras/IntrinsicParameterType.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <set>

namespace mvg::sfm {

// Which triples of the 12-double pose block a bundle adjustment refines, as a
// bit set. NONE alone keeps every pose constant.
enum class ExtrinsicParameterType : std::uint32_t
{
    NONE = 1,
    ADJUST_ROTATION = 2,
    ADJUST_CENTER = 4,
    ADJUST_MOTION_ROTATION = 8,
    ADJUST_MOTION_CENTER = 16
};

inline ExtrinsicParameterType operator|(ExtrinsicParameterType a, ExtrinsicParameterType b)
{
    return static_cast<ExtrinsicParameterType>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

inline bool hasBit(ExtrinsicParameterType value, ExtrinsicParameterType bit)
{
    return static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(bit);
}

// What one adjustment run refines.
struct BundleAdjustmentOptimizeOptions
{
    // Intrinsic parameters refined; NONE keeps every intrinsic constant.
    cameras::IntrinsicParameterType adjustIntrinsics = cameras::IntrinsicParameterType::ADJUST_ALL;
    // Pose triples refined; exactly NONE keeps every pose constant.
    ExtrinsicParameterType adjustExtrinsics =
        ExtrinsicParameterType::ADJUST_ROTATION | ExtrinsicParameterType::ADJUST_CENTER;
    // Refine the tie-point positions.
    bool adjustStructure = true;
    // Standard deviation of control-point observations in pixels (0: unweighted).
    double controlPointWeight = 0.0;
    // Add the control-point observations.
    bool useControlPoints = false;
    // Add the pose-centre priors of the views (motion priors are always added).
    bool usePosePriors = false;
    // Intrinsics held constant whatever adjustIntrinsics says (locked cameras).
    std::set<IndexT> constantIntrinsics;
    // Poses whose rolling-shutter centre velocity stays constant whatever
    // adjustExtrinsics says; their motion priors are left out.
    std::set<IndexT> constantMotionCentres;
};

// Per adjusted pose id: the symmetric information matrix of its refined pose
// elements (ascending block order) with the landmarks eliminated.
using PoseInformationMap = std::map<IndexT, Eigen::MatrixXd>;

// A bundle adjuster: refines a scene in place.
class Bundle_Adjustment
{
public:
    virtual ~Bundle_Adjustment() = default;

    // Returns true when the solution is usable and written back into scene.
    virtual bool Adjust(SfM_Data &scene, const BundleAdjustmentOptimizeOptions &options) = 0;
    // Returns true when adjustWithStatistics fills its map.
    virtual bool supportsStatistics() const = 0;
    // As Adjust; also empties information and fills it for the adjusted poses.
    virtual bool adjustWithStatistics(SfM_Data &scene, const BundleAdjustmentOptimizeOptions &options,
                                      PoseInformationMap &information) = 0;
};

} // namespace mvg::sfm
