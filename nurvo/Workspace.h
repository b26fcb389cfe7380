#pragma once

#include "nurvo/MeshFusionInputSource.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A sparse tie point of the dense run.
struct PointData
{
    // World position.
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    // Observed pixel by workspace view index; every key is a valid view index.
    std::map<std::int32_t, Eigen::Vector2f> observations;
};

// The shared description of one dense run: views, tie points, reference views
// and folders. Filled once by the application, then only read (by many
// threads, without locks). View indices are not validated.
class Workspace : public MeshFusionInputSource
{
public:
    struct ViewInfo
    {
        // Image path relative to imageFolder.
        std::string imageName;
        std::int32_t width = 0;
        std::int32_t height = 0;
        // Pinhole intrinsics in pixels (images free of distortion).
        Eigen::Matrix3f K = Eigen::Matrix3f::Identity();
        // World-to-camera rotation: camera coordinates R (X - C).
        Eigen::Matrix3f R = Eigen::Matrix3f::Identity();
        // Camera centre in the world.
        Eigen::Vector3f C = Eigen::Vector3f::Zero();
        float depthMin = 0.f;
        float depthMax = 0.f;
        // Source views, best first (reference views only).
        std::vector<std::int32_t> srcViews;
    };

    // Returns imageFolder joined with the view's imageName.
    std::string imagePath(std::int32_t view) const;
    // Returns workingFolder / "<view>_<image stem>_<name>_<geometric|photometric>.<extension>".
    std::string mapPath(std::int32_t view, const std::string &name, bool geometric, const std::string &extension) const;
    // Returns the depth map ("depth" or "depth_filtered") path with extension "bin".
    std::string depthMapPath(std::int32_t view, bool geometric, bool filtered = false) const;
    std::string maskPath(std::int32_t view, bool geometric) const;
    std::string normalMapPath(std::int32_t view, bool geometric) const;

    // Writes the view's depth range and returns whether it is usable:
    // 0 < min < max and max finite.
    bool depthRange(std::int32_t view, float &depthMin, float &depthMax) const;
    // Replaces sources with the view's source views; true when not empty.
    bool sourceViews(std::int32_t view, std::vector<std::int32_t> &sources) const;
    // The tie points' 0.1 % to 99.9 % quantile box per axis, widened by 1 % of
    // its extent on each side; false (and an inverted box) without tie points.
    bool computeBounds(Eigen::Vector3f &minimum, Eigen::Vector3f &maximum) const;

    // A view and its score, in the order in which the views were chosen.
    using ViewScores = std::vector<std::pair<std::uint64_t, float>>;
    // The "no start view" value of computeViewScores.
    static constexpr std::uint64_t kChooseStart = ~std::uint64_t(0);

    // Orders the views that observe points (null: the workspace's points)
    // greedily: each step takes the view whose points the views chosen before
    // see least well (the angle weight of each point from both centres, 1
    // beyond 90 degrees). Scores are the remaining coverage, divided by the
    // view's own point count when normalize is set. start kChooseStart takes
    // the view with the most points (view 0 when no view observes one).
    ViewScores computeViewScores(bool normalize, std::uint64_t start, const std::vector<PointData> *pointSet) const;
    // Fills refViews: every view for threshold <= 0, else the views whose
    // normalised score reaches the threshold; ascending.
    void selectReferenceViews(float threshold);
    // Appends the reference view's source views, best first, by score or by
    // summed angle weight; true when it then has any.
    bool selectSourceViews(std::int32_t view, bool byScore);
    bool selectSourceViewsByScore(std::int32_t view);
    bool selectSourceViewsByAngle(std::int32_t view);
    // Sets the view's depth range from the depths of its tie points inside its
    // image: 0.05 x the 1 % depth to 1.2 x the 99 % depth; false (range kept)
    // without any.
    bool computeDepthRange(std::int32_t view);
    // The whole selection: reference views, then in parallel their source
    // views and depth ranges; writes "Workspace initialize: " and one
    // "initialized: " line per reference view on standard output.
    void initialize(bool sourcesByScore, float threshold);

    std::vector<ViewInfo> views;
    std::vector<PointData> points;
    // Reference views in ascending order.
    std::vector<std::int32_t> refViews;
    std::string imageFolder;
    std::string workingFolder;
};
