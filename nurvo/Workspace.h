#pragma once

#include "nurvo/MeshFusionInputSource.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <string>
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

    std::vector<ViewInfo> views;
    std::vector<PointData> points;
    // Reference views in ascending order.
    std::vector<std::int32_t> refViews;
    std::string imageFolder;
    std::string workingFolder;
};
