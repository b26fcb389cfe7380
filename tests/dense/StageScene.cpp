#include "tests/dense/StageScene.h"

#include "camera/Bundle.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "tools/synthetic/SceneFolder.h"
#include "tools/synthetic/SyntheticBundle.h"

#include <QDir>
#include <QFile>

namespace korvenda::test {

std::unique_ptr<StageScene> makeStageScene(const std::string &presetName, int views, int width, const QString &folder,
                                           const Eigen::Vector3d *firstCentre, int threads)
{
    synthetic::Preset preset = synthetic::findPreset(presetName);
    const double factor = double(width) / preset.camera.width;
    preset.camera.width = width;
    preset.camera.height = static_cast<int>(preset.camera.height * factor);
    preset.camera.parameters[0] *= factor;
    for (int i = 1; i < 3; ++i) // pixel centres at integers
        preset.camera.parameters[i] = (preset.camera.parameters[i] + 0.5) * factor - 0.5;
    preset.flight.count = views;
    preset.flight.strips = views >= 12 ? 3 : views >= 6 ? 2 : 1;
    preset.render.supersampling = 1;

    auto scene = std::make_unique<StageScene>();
    synthetic::FolderOptions options;
    options.threads = threads;
    // A folder rendered before (its truth written last) is reused.
    if (QFile::exists(QDir(folder).filePath(QStringLiteral("truth.json"))))
        scene->truth = synthetic::buildScene(preset, options.seed, &scene->world);
    else {
        scene->truth = synthetic::renderFolder(preset, options, folder);
        synthetic::buildScene(preset, options.seed, &scene->world);
    }

    synthetic::BundleOptions bundleOptions;
    bundleOptions.truePoses = true;
    bundleOptions.landmarks = true;
    bundleOptions.posePriors = false;
    bundleOptions.keepDistortion = true;
    bundleOptions.imageFolder = QDir(folder).absoluteFilePath(QStringLiteral("images"));
    const std::unique_ptr<Bundle> bundle = synthetic::makeBundle(scene->truth, bundleOptions);
    if (firstCentre) {
        scene->shift = *firstCentre - bundle->poses.begin()->second.center();
        Eigen::Matrix<double, 3, 4> move;
        move << Eigen::Matrix3d::Identity(), scene->shift;
        bundle->transform(move, Bundle::TransformPoses | Bundle::TransformLandmarks);
    }
    scene->imageSet = std::make_shared<HolmvarenImageSet>();
    scene->imageSet->setDirectory(QDir(bundleOptions.imageFolder));
    scene->imageSet->setBundle(*bundle);
    scene->imageSet->syncMetadata();
    return scene;
}

std::shared_ptr<HolmvarenProject> makeProject(const StageScene &scene)
{
    const auto project = HolmvarenProject::create();
    project->imageSet()->setDirectory(scene.imageSet->directory());
    project->imageSet()->setBundle(*scene.imageSet->bundle());
    project->imageSet()->syncMetadata();
    return project;
}

double trueDepth(const StageScene &scene, const Eigen::Matrix3d &K, const Eigen::Matrix3d &R,
                 const Eigen::Vector3d &C, const Eigen::Vector2d &pixel)
{
    const Eigen::Vector3d camera = K.inverse() * pixel.homogeneous();
    synthetic::Ray ray;
    ray.origin = C;
    ray.direction = (R.transpose() * camera).normalized();
    double distance = 0.0;
    if (!scene.world.intersect(ray, 1e4, distance))
        return 0.0;
    return distance / camera.norm();
}

} // namespace korvenda::test
