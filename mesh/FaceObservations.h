#pragma once

// Include before any Qt header: TBB declares members named emit.
#include <tbb/enumerable_thread_specific.h>

#include "mesh/TextureViewStream.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class Bundle;
class CameraModel;
class HolmvarenMesh;
class Pose;
class RayIntersectionWithOrigin;

// One observation of one face in one view.
struct FaceProjectionInfo
{
    // Low 16 bits of the view id.
    std::uint16_t viewId = 0;
    // Mean gradient over the face's projection times area; NaN once rejected.
    float quality = 0.0f;
    // Signed area of the projected triangle in square pixels.
    float area = 0.0f;
    // Mean colour of the projection in OKLab (L, a, b).
    std::array<float, 3> meanColor{};

    friend bool operator<(const FaceProjectionInfo &a, const FaceProjectionInfo &b) { return a.viewId < b.viewId; }
};

using FaceProjectionInfos = std::vector<std::vector<FaceProjectionInfo>>;
using FaceObservationLists =
    tbb::enumerable_thread_specific<std::vector<std::pair<std::uint32_t, FaceProjectionInfo>>>;

// Linear sRGB to OKLab, in place.
void linearRgbToOklab(std::array<float, 3> &color);

// exp(-1/2 (c - mean)^T inverseCovariance (c - mean)).
double gaussianWeight(const Eigen::Vector3d &color, const Eigen::Vector3d &mean,
                      const Eigen::Matrix3d &inverseCovariance);

// Ten mean-shift steps from start over rows (L, a, b, area), each component
// on its own with the Gaussian of deviation s[k] weighted by area.
Eigen::Vector3d colorMeanShift(const Eigen::Vector3d &start, const std::vector<Eigen::Vector4d> &rows,
                               const Eigen::Vector3d &s);

// Rejects (quality NaN) the observations of one face whose colour disagrees
// with the area-weighted consensus and damps the others by their agreement.
// Lists of three or fewer are left alone; count and order never change.
void checkPhotoconsistency(std::vector<FaceProjectionInfo> &infos);

// One view, decoded, with what its projection needs.
struct ViewProjection
{
    const CameraModel &camera;
    const Pose &pose;
    std::uint16_t viewId;
    const TextureRgbImage &image;
    const TextureGreyImage &gradient;
};

// The vertices of [begin, end) that project into the photograph and that no
// part of the mesh hides from the camera centre (a hit between occlusionStart
// and the centre) get validity 1 and their pixel position.
void calculateVertexValidity(std::size_t begin, std::size_t end, const HolmvarenMesh &mesh,
                             const Eigen::Vector3d &origin, const ViewProjection &view,
                             const RayIntersectionWithOrigin &occlusion, double occlusionStart,
                             std::vector<std::uint8_t> &validity, std::vector<std::array<float, 2>> &positions);

// Appends one observation per face of [begin, end) whose three corners are
// valid and whose front faces the camera: quality = mean gradient over the
// covered pixel centres times the projected area, colour = their mean OKLab;
// without a covered pixel centre, both sampled bilinearly at the centroid.
void calculateFaceProjectionInfos(std::size_t begin, std::size_t end, const HolmvarenMesh &mesh,
                                  const Eigen::Vector3d &origin, const ViewProjection &view,
                                  const std::vector<std::uint8_t> &validity,
                                  const std::vector<std::array<float, 2>> &positions,
                                  std::vector<std::pair<std::uint32_t, FaceProjectionInfo>> &out);

// What the per-view processing of the view selection shares over one stream.
struct FaceObservationContext
{
    const Bundle &bundle;
    const HolmvarenMesh &mesh;
    Eigen::Vector3d origin;
    const RayIntersectionWithOrigin &occlusion;
    double occlusionStart;
    FaceObservationLists &threadLists;
    FaceProjectionInfos &faceInfos;
    Approximator::Stepper *stepper;
};

// The consumer of the view-selection stream: observes every face one decoded
// view sees and appends the observations to the faces' lists (in thread-list
// order); steps the stepper once.
void projectView(FaceObservationContext &context, const CameraView &view, const TextureRgbImage &image,
                 const TextureGreyImage &gradient);
