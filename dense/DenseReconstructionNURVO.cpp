#include "dense/DenseReconstructionNURVO.h"

#include "camera/Bundle.h"
#include "camera/Pose.h"
#include "core/Approximator.h"
#include "core/NumericHelpers.h"
#include "core/ProjectFolders.h"
#include "dense/DenseErrors.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "dense/DepthmapCalculationAlgorithm.h"
#include "dense/NurvoProgress.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "nurvo/DepthmapFilter.h"
#include "nurvo/FusedPointFile.h"
#include "nurvo/Fusion.h"
#include "nurvo/FusionMedian.h"
#include "nurvo/IOError.h"
#include "nurvo/Workspace.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

// Reads the scene box written by the depth-map stage; false when the file is
// missing, shorter than its six floats or holds a corner that is not finite.
bool readSpan(const std::string &path, Eigen::Vector3f &minimum, Eigen::Vector3f &maximum)
{
    std::ifstream in(path, std::ios::binary);
    float values[6];
    if (!in.is_open() || !in.read(reinterpret_cast<char *>(values), sizeof(values)))
        return false;
    for (int i = 0; i < 3; ++i) {
        minimum[i] = values[i];
        maximum[i] = values[i + 3];
    }
    return minimum.allFinite() && maximum.allFinite();
}

// The box of the camera centres, for a workspace without tie points: the
// octree needs a finite root, not one that holds every point.
void cameraBox(const Workspace &workspace, Eigen::Vector3f &minimum, Eigen::Vector3f &maximum)
{
    minimum = maximum = Eigen::Vector3f::Zero();
    for (std::size_t i = 0; i < workspace.views.size(); ++i) {
        minimum = i ? minimum.cwiseMin(workspace.views[i].C) : workspace.views[i].C;
        maximum = i ? maximum.cwiseMax(workspace.views[i].C) : workspace.views[i].C;
    }
}

void logOptions(const DenseReconstructionOptionsNURVO &options)
{
    // Carried for scripts and logged; neither stage reads them.
    std::cout << "spatial_dispersion: " << options.spatialDispersion << std::endl;
    std::cout << "color_dispersion: " << options.colorDispersion << std::endl;
    std::cout << "fusion_min_points: " << options.fusionMinPoints << std::endl;
    std::cout << "fusion_max_reprojection_error: " << options.fusionMaxReprojectionError << std::endl;
    std::cout << "fusion_max_angle_error: " << float(radiansToDegrees(options.fusionMaxAngleError)) << std::endl;
    std::cout << "fusion_max_color_error: " << options.fusionMaxColorError << std::endl;
}

} // namespace

PointXYZRGBL cloudPointOf(const Point &point)
{
    PointXYZRGBL p;
    p.x = point.position[0];
    p.y = point.position[1];
    p.z = point.position[2];
    p.w = 1.f;
    p.red = point.red;
    p.green = point.green;
    p.blue = point.blue;
    p.alpha = 255;
    p.label = 0;
    // Adding +0 turns -0 into +0. Points of a cell that tie in the fusion may
    // come from views whose normals differ only in the sign of a zero
    // component; which of them is kept depends on thread timing, and the
    // cloud's bytes should not.
    p.normalX = point.normal[0] + 0.f;
    p.normalY = point.normal[1] + 0.f;
    p.normalZ = point.normal[2] + 0.f;
    p.confidence = 1.f;
    p.scale = point.scale / 0.75f * 2.f;
    return p;
}

DenseReconstructionNURVO::DenseReconstructionNURVO(std::shared_ptr<HolmvarenImageSet> imageSet,
                                                   std::shared_ptr<DenseReconstructionOptionsNURVO> options)
    : DenseReconstructionNURVO(imageSet, std::move(options),
                               ProjectWorkingBase(imageSet ? imageSet->directory() : QDir()))
{
}

DenseReconstructionNURVO::DenseReconstructionNURVO(std::shared_ptr<HolmvarenImageSet> imageSet,
                                                   std::shared_ptr<DenseReconstructionOptionsNURVO> options,
                                                   ProjectWorkingBase base)
    : DenseReconstructionAlgorithm(imageSet, options, QDir(base.tempFilePath(QStringLiteral("pc"))))
    , mBase(std::move(base))
{
}

void DenseReconstructionNURVO::setWorkspace(std::shared_ptr<Workspace> workspace)
{
    this->workspace = std::move(workspace);
}

std::shared_ptr<HolmvarenPointCloud> DenseReconstructionNURVO::run(Approximator::Proxy &proxy)
{
    const auto *nurvoOptions = dynamic_cast<const DenseReconstructionOptionsNURVO *>(options.get());
    if (!nurvoOptions || !imageSet)
        throw std::logic_error("Invalid dense reconstruction options");
    if (!workspace)
        throw std::logic_error("Workplace not initialized");
    logOptions(*nurvoOptions);

    const std::shared_ptr<Approximator::Main> main = proxy.cast<Approximator::Main>(3);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Depthmap filtering"), 0.1);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Depthmap fusion"), 0.45);
    main->setPhase(2, Approximator::Fn::Constant(1.0), QStringLiteral("Points fusion"), 0.45);
    Q_EMIT main->statusChanged(false, QCoreApplication::translate("HolReconstruction", "running_dense_reconstruction"));

    const Pose origin = denseOriginPose(*imageSet->bundle());
    const std::string fusedPath = workingFolder.filePath(QStringLiteral("fused.bin")).toUtf8().toStdString();
    const std::string spanPath = workspace->workingFolder + "/span.bin";
    std::vector<Point> fused;
    try {
        {
            NurvoProgress progress(&main->proxy(0));
            DepthmapFilter filter(workspace);
            filter.maxLiveTokens = 5;
            filter.maxNormalAngle = float(degreesToRadians(20.0));
            filter.maxReprojectionError = 1.5f;
            filter.maxColorDistance = 100.f;
            filter.run(false, &progress, nurvoOptions->skipExistingMasks);
        }
        Eigen::Vector3f minimum, maximum;
        if (!readSpan(spanPath, minimum, maximum)) {
            std::cout << "Scene span not found, using workspace min/max" << std::endl;
            if (!workspace->computeBounds(minimum, maximum))
                cameraBox(*workspace, minimum, maximum);
        }
        std::vector<std::string> cells;
        {
            NurvoProgress progress(&main->proxy(1));
            Fusion fusion(workspace, workingFolder.path().toUtf8().toStdString());
            cells = fusion.run(false, minimum, maximum, &progress);
        }
        {
            NurvoProgress progress(&main->proxy(2));
            nurvo::fusion::FusionMedian().run(cells, fusedPath, &progress);
        }
        Q_EMIT proxy.statusChanged(false, QCoreApplication::translate("HolReconstruction", "saving_results"));
        fused = readFusedPoints(fusedPath);
    } catch (const nurvo::IOError &error) {
        std::cerr << error.what() << std::endl;
        throw denseError("error_dense_io");
    }

    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->points()->reserve(fused.size());
    for (const Point &point : fused)
        cloud->points()->push_back(cloudPointOf(point));
    fused = std::vector<Point>();
    cloud->resetHistory();
    cloud->updatePointClasses();
    cloud->setHasNormals(true);
    cloud->transform(origin.inverse().asMatrix());
    return cloud;
}

std::shared_ptr<HolmvarenPointCloud> reconstructDenseCloud(HolmvarenProject &project,
                                                           std::shared_ptr<DenseReconstructionOptionsNURVO> options,
                                                           Approximator::Proxy &depthmapProxy,
                                                           Approximator::Proxy &reconstructionProxy)
{
    const std::shared_ptr<HolmvarenImageSet> imageSet = project.imageSet();
    const ProjectWorkingBase base(imageSet->directory(), project.path());
    DenseReconstructionNURVO algorithm(imageSet, options, base);
    QString depthmapsPath;
    {
        DepthmapCalculationAlgorithm stage(imageSet, options, base);
        stage.run(depthmapProxy);
        algorithm.setWorkspace(stage.workspace());
        depthmapsPath = stage.depthmapsPath();
    }
    const std::shared_ptr<HolmvarenPointCloud> cloud = runDenseReconstruction(algorithm, reconstructionProxy);
    // The depth maps go only from inside the project's temporary folder.
    const QString temp = QFileInfo(base.tempDir().absolutePath()).canonicalFilePath();
    const QString maps = QFileInfo(depthmapsPath).canonicalFilePath();
    if (!depthmapsPath.isEmpty() && !temp.isEmpty() && maps.startsWith(temp + QLatin1Char('/')))
        QDir(maps).removeRecursively();
    project.addPointCloud(cloud);
    return cloud;
}
