#include "dense/DepthmapCalculationAlgorithm.h"

#include "camera/BundleToSfmData.h"
#include "camera/CameraModel.h"
#include "camera/Pose.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "core/Approximator.h"
#include "core/CudaDevices.h"
#include "core/ProjectFolders.h"
#include "dense/CudaErrorMessage.h"
#include "dense/DenseErrors.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "dense/DepthmapSplit.h"
#include "dense/NurvoProgress.h"
#include "io/scene/PinholeSceneExport.h"
#include "io/scene/SplitScene.h"
#include "model/HolmvarenImageSet.h"
#include "nurvo/Controller.h"
#include "nurvo/IOError.h"
#include "nurvo/NURVOOptions.h"
#include "nurvo/Workspace.h"
#include "nurvo/cuda/CudaController.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

// The stage's values in a controller's copy of the solver options.
void applyStageSettings(NURVOOptions &stored, const DenseReconstructionOptionsNURVO &options)
{
    stored.iterations = options.iterations;
    stored.spatialDispersion = 3.f;
    stored.colorDispersion = 0.1f;
    stored.filterMinColorSimilarity = 0.2f;
    stored.filterMinSources = 2;
}

// One photometric pass; a failed view ends the stage naming it.
template <class Solver>
void runPass(Controller<Solver> &controller, NurvoProgress &progress, Eigen::Vector3f &minimum,
             Eigen::Vector3f &maximum)
{
    if (!controller.run(false, &progress))
        throw denseError("unknown_error_dense", QString::fromStdString(controller.failure()));
    controller.getAABB(minimum, maximum);
}

// Enabled views with pose and intrinsic; std::out_of_range for a view without a record.
std::set<Bundle::Id> keptViews(const HolmvarenImageSet &imageSet, const Bundle &bundle)
{
    std::set<Bundle::Id> kept;
    for (const auto &[id, view] : bundle.views)
        if (imageSet.imageMetadata(id)->isEnabled() && bundle.isPoseAndIntrinsicDefined(view))
            kept.insert(id);
    return kept;
}

// The camera sizes of the views with pose, intrinsic and camera, each with the
// largest size among the views that share tie points with it.
std::vector<SplitViewSize> splitViewSizes(const Bundle &bundle)
{
    std::map<Bundle::Id, std::set<Bundle::Id>> covisible;
    for (const auto &[id, landmark] : bundle.landmarks)
        for (const auto &observation : landmark.observations) {
            bundle.views.at(observation.first);
            auto &others = covisible[observation.first];
            for (const auto &other : landmark.observations)
                if (other.first != observation.first)
                    others.insert(other.first);
        }
    const auto cameraOf = [&bundle](Bundle::Id viewId) -> const CameraModel * {
        const auto view = bundle.views.find(viewId);
        if (view == bundle.views.end() || !bundle.isPoseAndIntrinsicDefined(view->second))
            return nullptr;
        return bundle.findCameraModel(view->second.id_intrinsic, false);
    };
    std::vector<SplitViewSize> sizes;
    for (const auto &entry : bundle.views) {
        const CameraModel *camera = cameraOf(entry.first);
        if (!camera)
            continue;
        SplitViewSize size;
        size.width = camera->width();
        size.height = camera->height();
        for (const Bundle::Id other : covisible[entry.first])
            if (const CameraModel *source = cameraOf(other)) {
                size.sourceWidth = std::max<std::int64_t>(size.sourceWidth, source->width());
                size.sourceHeight = std::max<std::int64_t>(size.sourceHeight, source->height());
            }
        sizes.push_back(size);
    }
    return sizes;
}

// Appends the usable pinhole views of the scene and the tie points seen by them.
void fillWorkspace(const mvg::sfm::SfM_Data &scene, Workspace &workspace)
{
    std::map<mvg::IndexT, std::int32_t> indexOf;
    for (const auto &[id, view] : scene.views) {
        if (!view || view->id_intrinsic == mvg::UndefinedIndexT || view->id_pose == mvg::UndefinedIndexT ||
            !scene.intrinsics.count(view->id_intrinsic) || !scene.poses.count(view->id_pose)) {
            std::cerr << "ignoring, pose or intrinsic undefined" << std::endl;
            continue;
        }
        const auto *pinhole =
            dynamic_cast<const mvg::cameras::Pinhole_Intrinsic *>(scene.intrinsics.at(view->id_intrinsic).get());
        if (!pinhole) {
            std::cerr << "ignoring, not a pinhole camera" << std::endl;
            continue;
        }
        if (pinhole->have_disto()) {
            std::cerr << "ignoring, camera has disto" << std::endl;
            continue;
        }
        const auto &pose = scene.poses.at(view->id_pose);
        Workspace::ViewInfo info;
        info.imageName = view->s_Img_path;
        info.width = static_cast<std::int32_t>(view->ui_width);
        info.height = static_cast<std::int32_t>(view->ui_height);
        info.K = pinhole->K().cast<float>();
        info.R = pose.rotation().cast<float>();
        info.C = pose.center().cast<float>();
        indexOf[id] = static_cast<std::int32_t>(workspace.views.size());
        workspace.views.push_back(info);
    }
    for (const auto &[id, landmark] : scene.structure) {
        PointData point;
        point.position = landmark.X.cast<float>();
        for (const auto &[viewId, observation] : landmark.obs) {
            const auto index = indexOf.find(viewId);
            if (index != indexOf.end())
                point.observations[index->second] = observation.x.cast<float>();
        }
        if (!point.observations.empty())
            workspace.points.push_back(std::move(point));
    }
}

// Writes the box as six little-endian floats; throws nurvo::IOError.
void writeSpan(const QString &path, const Eigen::Vector3f &minimum, const Eigen::Vector3f &maximum)
{
    QByteArray bytes(24, '\0');
    for (int i = 0; i < 6; ++i) {
        const float value = i < 3 ? minimum[i] : maximum[i - 3];
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        qToLittleEndian(bits, bytes.data() + 4 * i);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw nurvo::IOError("Could not write to file " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

Pose denseOriginPose(const Bundle &bundle)
{
    if (bundle.poses.empty())
        return Pose();
    const Eigen::Vector3d &c = bundle.poses.begin()->second.center();
    return Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(std::round(c.x()), std::round(c.y()), std::round(c.z())));
}

DepthmapCalculationAlgorithm::DepthmapCalculationAlgorithm(std::shared_ptr<HolmvarenImageSet> imageSet,
                                                           std::shared_ptr<DenseReconstructionOptionsNURVO> options)
    : DepthmapCalculationAlgorithm(imageSet, std::move(options),
                                   ProjectWorkingBase(imageSet ? imageSet->directory() : QDir()))
{
}

DepthmapCalculationAlgorithm::DepthmapCalculationAlgorithm(std::shared_ptr<HolmvarenImageSet> imageSet,
                                                           std::shared_ptr<DenseReconstructionOptionsNURVO> options,
                                                           ProjectWorkingBase base)
    : imageSet(std::move(imageSet))
    , options(std::move(options))
    , mBase(std::move(base))
    , depthmapsFolder(mBase.tempFilePath(QStringLiteral("depthmaps")))
{
}

DepthmapCalculationAlgorithm::~DepthmapCalculationAlgorithm() = default;

std::shared_ptr<Workspace> DepthmapCalculationAlgorithm::workspace() const
{
    return mWorkspace;
}

QString DepthmapCalculationAlgorithm::depthmapsPath() const
{
    return depthmapsFolder.path();
}

void DepthmapCalculationAlgorithm::run(Approximator::Proxy &proxy)
{
    if (!options || !imageSet)
        throw std::logic_error("Invalid dense reconstruction options");
    const Bundle &bundle = *imageSet->bundle();
    const Pose origin = denseOriginPose(bundle);

    const std::shared_ptr<Approximator::Main> main = proxy.cast<Approximator::Main>(2);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QString(), 0.8);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QString(), 0.2);

    mWorkspace = std::make_shared<Workspace>();
    if (!QDir(depthmapsFolder).removeRecursively() || !QDir(depthmapsFolder).mkpath(QStringLiteral(".")))
        throw denseError("failed_cleaning_working_folder");

    Bundle sub;
    restrictBundleToViews(bundle, keptViews(*imageSet, bundle), sub);
    sub.transform(origin.asMatrix(), Bundle::TransformPoses | Bundle::TransformLandmarks);

    const std::int32_t bands = options->bands;
    const float scale = options->levelScale();
    const bool onDevices = !options->devices.empty();
    const std::uint64_t budget = onDevices ? deviceMemoryBudget(SysUtils::minCudaDeviceMemory(options->devices))
                                           : options->hostMemoryBudget;
    const std::pair<int, int> split = chooseSplit(splitViewSizes(sub), scale, bands, budget, !onDevices);

    const QString depthmapsPath = depthmapsFolder.absolutePath();
    const QString imageFolder = imageSet->directory().absolutePath();

    // Undistorted copies, each named by its view id inside the folder.
    Bundle undistorted;
    convertToPinholeScene(
        sub, &undistorted, scale, false, true, imageFolder,
        [&depthmapsPath](Bundle::Id id) { return depthmapsPath + QStringLiteral("/view_%1.jpg").arg(id); }, 100,
        &proxy);
    for (auto &entry : undistorted.views)
        entry.second.image_path = QStringLiteral("view_%1.jpg").arg(entry.first);
    Bundle tiles;
    const bool splitting = split.first > 1 || split.second > 1;
    if (splitting)
        convertToSplitScene(undistorted, split.first, split.second, &tiles, depthmapsPath, depthmapsPath, 100,
                            &proxy);
    const Bundle &scene = splitting ? tiles : undistorted;

    {
        mvg::sfm::SfM_Data sfm;
        std::set<mvg::IndexT> locked;
        bundleToSfmData(QDir(depthmapsPath), scene, nullptr, sfm, locked, false, true, false);
        sfm.s_root_path = depthmapsPath.toStdString();
        mWorkspace->imageFolder = sfm.s_root_path;
        std::cout << "InitializeWorkspace 15 sfm_data.views.size() = " << sfm.views.size() << std::endl;
        fillWorkspace(sfm, *mWorkspace);
    }
    mWorkspace->workingFolder = mWorkspace->imageFolder + "/data";
    mWorkspace->initialize(true, 0.05f);

    Eigen::Vector3f minimum, maximum;
    try {
        NurvoProgress progress(&main->proxy(0));
        // The GPU controller on the listed devices; a CUDA error is reported as
        // a status line and the CPU controller finishes the pass, reusing the
        // maps already stored.
        bool solved = false;
        if (onDevices) {
            Controller<nurvo::cuda::NURVO_CUDA> gpu(mWorkspace, nurvo::cuda::NURVOCudaOptions());
            nurvo::cuda::NURVOCudaOptions &stored = gpu.options();
            applyStageSettings(stored, *options);
            stored.deviceIds = options->devices;
            stored.bands = options->bands;
            try {
                runPass(gpu, progress, minimum, maximum);
                solved = true;
            } catch (const nurvo::cuda::CudaException &error) {
                emit main->statusChanged(false, cudaErrorMessage(error.code));
            }
        }
        if (!solved) {
            Controller<NURVO> cpu(mWorkspace, NURVOOptions());
            applyStageSettings(cpu.options(), *options);
            cpu.setSolverThreads(options->threads);
            runPass(cpu, progress, minimum, maximum);
        }
        if (!(minimum.array() <= maximum.array()).all())
            throw denseError("unknown_error_dense", QStringLiteral("no depth map could be computed"));
        writeSpan(QString::fromStdString(mWorkspace->workingFolder) + QStringLiteral("/span.bin"), minimum, maximum);
    } catch (const nurvo::IOError &error) {
        std::cerr << error.what() << std::endl;
        throw denseError("error_dense_io");
    }
}
