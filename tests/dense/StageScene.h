#pragma once

#include "tools/synthetic/Presets.h"
#include "tools/synthetic/Truth.h"
#include "tools/synthetic/World.h"

#include <Eigen/Core>

#include <QString>

#include <memory>
#include <string>

class HolmvarenImageSet;
class HolmvarenProject;

namespace korvenda::test {

// A rendered synthetic flight as an aligned image set: true poses and
// intrinsics, the surface points as tie points, image paths absolute.
struct StageScene
{
    synthetic::SceneTruth truth;
    synthetic::World world;
    std::shared_ptr<HolmvarenImageSet> imageSet;
    // Added to every pose and tie point of the bundle (the truth is not moved).
    Eigen::Vector3d shift = Eigen::Vector3d::Zero();
};

// Renders the preset with its camera scaled to width into folder/images
// (unless folder holds a truth.json already) and builds the image set. The bundle is moved so that its first camera centre
// lands on firstCentre when that is given.
std::unique_ptr<StageScene> makeStageScene(const std::string &preset, int views, int width, const QString &folder,
                                           const Eigen::Vector3d *firstCentre = nullptr, int threads = 0);

// A new project holding a copy of the scene's aligned image set (same folder and bundle).
std::shared_ptr<HolmvarenProject> makeProject(const StageScene &scene);

// Returns the true depth (third camera coordinate) of the surface seen through
// the pixel of a pinhole camera (K, world-to-camera R, centre C in the
// scene's world), 0 when the ray meets nothing.
double trueDepth(const StageScene &scene, const Eigen::Matrix3d &K, const Eigen::Matrix3d &R,
                 const Eigen::Vector3d &C, const Eigen::Vector2d &pixel);

} // namespace korvenda::test
