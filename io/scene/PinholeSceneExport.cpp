#include "io/scene/PinholeSceneExport.h"

#include "camera/BundleDepthProviders.h"
#include "camera/ImageTransformer.h"
#include "camera/Pinhole.h"
#include "camera/Shutter.h"
#include "camera/mvg/ImageFile.h"
#include "core/Approximator.h"
#include "io/scene/SceneFiles.h"

#include <QDir>
#include <QFileInfo>

#include <tbb/parallel_for.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>

namespace {

void copyBundle(const Bundle &source, Bundle &target)
{
    std::unique_ptr<Bundle> clone(source.clone(true, true));
    target.copyFrom(*clone);
}

std::shared_ptr<CameraModel> idealPinhole(const Pinhole &camera, double scale, bool centred)
{
    const int w = camera.width(), h = camera.height();
    const double f = camera.focalLength();
    const double px = centred ? w * 0.5 - 0.5 : camera.principalPointX();
    const double py = centred ? h * 0.5 - 0.5 : camera.principalPointY();
    auto scaled = std::make_shared<Pinhole>(int(w * scale), int(h * scale), nullptr, f * scale, px * scale, py * scale);
    scaled->updateIntrinsic();
    return scaled;
}

// Moves every observation of the target's points into the new cameras.
template <typename Points>
void transferAll(const Bundle &source, Bundle &target, const std::map<Bundle::Id, std::shared_ptr<CameraModel>> &sourceCameras,
                 Points &points)
{
    for (auto &[id, point] : points)
        for (auto &[viewId, observation] : point.observations) {
            const auto sourceView = source.views.find(viewId);
            const auto targetView = target.views.find(viewId);
            if (sourceView == source.views.end() || targetView == target.views.end())
                continue;
            const auto sourcePose = source.poses.find(sourceView->second.id_pose);
            const auto targetPose = target.poses.find(targetView->second.id_pose);
            if (sourcePose == source.poses.end() || targetPose == target.poses.end())
                continue;
            const CameraModel *sourceCamera = sourceCameras.at(sourceView->second.id_intrinsic).get();
            const CameraModel *targetCamera = target.intrinsics.at(targetView->second.id_intrinsic).camera.get();
            if (!sourceCamera || !targetCamera)
                continue;
            transferObservation(*sourceCamera, *targetCamera, sourcePose->second, targetPose->second, point.position,
                                observation.position);
        }
}

void writePinholeSceneImages(const Bundle &source, const Bundle &target, const QString &imageFolder,
                             const std::function<QString(Bundle::Id)> &outputPathOf, bool normalizePoseMotion,
                             int quality, Approximator::Proxy *progress)
{
    if (progress)
        progress->checkPoint();
    std::map<Bundle::Id, std::vector<Bundle::Id>> groups;
    for (const auto &[id, view] : target.views)
        if (target.isPoseAndIntrinsicDefined(view))
            groups[view.id_intrinsic].push_back(id);
    // A caller that turned the proxy into its own stepper (asStepper) gets one
    // unit per written view; a proxy left unturned or turned otherwise gets none.
    std::shared_ptr<Approximator::Stepper> stepper;
    if (progress && progress->castDone()) {
        try {
            stepper = progress->asStepper(0);
        } catch (const std::runtime_error &) {
        }
    }
    std::mutex stepMutex;
    for (const auto &[intrinsicId, views] : groups) {
        const CameraModel *sourceCamera = cameraOfIntrinsic(source, intrinsicId);
        const CameraModel *targetCamera = target.intrinsics.at(intrinsicId).camera.get();
        if (!sourceCamera || !targetCamera)
            continue;
        const ImageTransformer transformer(*sourceCamera, *targetCamera);
        const bool useDepth = normalizePoseMotion && !dynamic_cast<const GlobalShutter *>(sourceCamera->shutter());
        std::cout << "Processing intrinsic: " << intrinsicId << " with " << views.size() << " views and "
                  << (useDepth ? "depth provider" : "no depth provider") << std::endl;
        tbb::parallel_for(std::size_t(0), views.size(), [&](std::size_t k) {
            const Bundle::View &view = target.views.at(views[k]);
            const auto sourcePose = source.poses.find(view.id_pose);
            const auto targetPose = target.poses.find(view.id_pose);
            if (sourcePose == source.poses.end() || targetPose == target.poses.end())
                return;
            const QString outputPath = outputPathOf(views[k]);
            if (outputPath.isEmpty())
                return;
            const QString inputPath = resolveImagePath(imageFolder, view.image_path);
            mvg::image::Image<mvg::image::RGBColor> image;
            if (!readImageRgb(inputPath, image)) {
                std::cerr << "Unable to read image: " << inputPath.toStdString() << std::endl;
                return;
            }
            std::unique_ptr<BundleDepth::DepthProvider> depth;
            if (useDepth)
                depth = std::make_unique<BundleDepth::SinglePlaneDepthProvider>(target, views[k]);
            const auto resampled =
                transformer.transform(image, sourcePose->second, targetPose->second, depth.get(), true);
            const QString canonicalOutput = QFileInfo(outputPath).canonicalFilePath();
            if (!canonicalOutput.isEmpty() && canonicalOutput == QFileInfo(inputPath).canonicalFilePath()) {
                std::cerr << "Refusing to overwrite source image: " << inputPath.toStdString() << std::endl;
                return;
            }
            QDir().mkpath(QFileInfo(outputPath).absolutePath());
            if (!writeSceneImage(outputPath, resampled, quality)) {
                std::cerr << "Unable to write image: " << outputPath.toStdString() << std::endl;
                return;
            }
            std::cout << "Writing undistorted: " << outputPath.toStdString() << std::endl;
            if (progress)
                progress->checkPoint();
            if (stepper) {
                std::lock_guard<std::mutex> lock(stepMutex);
                stepper->step();
            }
        });
    }
}

} // namespace

void transferObservation(const CameraModel &sourceCamera, const CameraModel &targetCamera, const Pose &sourcePose,
                         const Pose &targetPose, const Eigen::Vector3d &point, Eigen::Vector2d &pixel)
{
    const double t = sourceCamera.shutter() ? sourceCamera.shutter()->timeAtPixel(
                                                  pixel, std::uint64_t(sourceCamera.width()), std::uint64_t(sourceCamera.height()))
                                            : 0.0;
    const double depth = sourcePose.transformAt(point, t).z();
    const Eigen::Vector2d u = sourceCamera.removeDistortion(sourceCamera.imageToCamera(pixel));
    const Eigen::Vector3d world = sourcePose.rotationAt(t).transpose() * (depth * u.homogeneous()) + sourcePose.centerAt(t);
    const Eigen::Vector3d camera = targetPose.transformAt(world, 0.0);
    pixel = targetCamera.cameraToImage(camera.hnormalized());
}

void convertToPinholeScene(const Bundle &source, Bundle *target, float level, bool normalizePrincipalPoint,
                           bool normalizePoseMotion, const QString &imageFolder,
                           const std::function<QString(Bundle::Id)> &outputPathOf, int quality,
                           Approximator::Proxy *progress)
{
    const bool imageMode = !imageFolder.isEmpty() && bool(outputPathOf);
    std::unique_ptr<Bundle> temporary;
    if (!target) {
        if (!imageMode)
            return;
        temporary = std::make_unique<Bundle>();
        target = temporary.get();
    }
    copyBundle(source, *target);
    const double scale = std::pow(2.0, -double(level));

    std::map<Bundle::Id, std::shared_ptr<CameraModel>> sourceCameras;
    for (const auto &[id, record] : source.intrinsics)
        sourceCameras[id] = record.camera;

    for (const auto &[id, record] : source.intrinsics) {
        const auto *pinhole = dynamic_cast<const Pinhole *>(record.camera.get());
        if (!pinhole) {
            std::cerr << "Skipping non-pinhole intrinsic: " << id << std::endl;
            continue;
        }
        target->intrinsics[id].camera = idealPinhole(*pinhole, scale, normalizePrincipalPoint);
    }
    if (normalizePoseMotion)
        for (auto &[id, pose] : target->poses)
            pose = Pose(pose.rotation(), pose.center());

    if (!source.views.empty()) {
        transferAll(source, *target, sourceCameras, target->ground_control_points);
        transferAll(source, *target, sourceCameras, target->landmarks);
    }
    if (imageMode)
        writePinholeSceneImages(source, *target, imageFolder, outputPathOf, normalizePoseMotion, quality, progress);
}

void convertToPinholeScene(const Bundle &source, Bundle *target, float level, bool normalizePrincipalPoint,
                           bool normalizePoseMotion, const QString &imageFolder, const QString &outputFolder,
                           int quality, Approximator::Proxy *progress)
{
    std::function<QString(Bundle::Id)> outputPathOf;
    if (!imageFolder.isEmpty() && !outputFolder.isEmpty())
        outputPathOf = [&source, outputFolder](Bundle::Id viewId) {
            const QString path = pathBelowFolder(outputFolder, source.views.at(viewId).image_path);
            if (path.isEmpty())
                std::cerr << "Refusing output outside the output folder: "
                          << source.views.at(viewId).image_path.toStdString() << std::endl;
            return path;
        };
    convertToPinholeScene(source, target, level, normalizePrincipalPoint, normalizePoseMotion, imageFolder,
                          outputPathOf, quality, progress);
}

void restrictBundleToViews(const Bundle &source, const std::set<Bundle::Id> &viewIds, Bundle &target)
{
    copyBundle(source, target);
    std::set<Bundle::Id> poses, intrinsics;
    for (auto it = target.views.begin(); it != target.views.end();) {
        if (!viewIds.count(it->first)) {
            it = target.views.erase(it);
            continue;
        }
        poses.insert(it->second.id_pose);
        intrinsics.insert(it->second.id_intrinsic);
        ++it;
    }
    for (auto it = target.poses.begin(); it != target.poses.end();)
        it = poses.count(it->first) ? std::next(it) : target.poses.erase(it);
    for (auto it = target.intrinsics.begin(); it != target.intrinsics.end();)
        it = intrinsics.count(it->first) ? std::next(it) : target.intrinsics.erase(it);
    for (auto it = target.landmarks.begin(); it != target.landmarks.end();) {
        auto &observations = it->second.observations;
        for (auto o = observations.begin(); o != observations.end();)
            o = viewIds.count(o->first) ? std::next(o) : observations.erase(o);
        it = observations.empty() ? target.landmarks.erase(it) : std::next(it);
    }
}
