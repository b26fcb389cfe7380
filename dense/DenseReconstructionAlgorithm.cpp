#include "dense/DenseReconstructionAlgorithm.h"

#include "core/Approximator.h"
#include "dense/DenseReconstructionOptions.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"

#include <QCoreApplication>
#include <QDateTime>

#include <stdexcept>

DenseReconstructionAlgorithm::DenseReconstructionAlgorithm(std::shared_ptr<HolmvarenImageSet> imageSet,
                                                           std::shared_ptr<DenseReconstructionOptions> options,
                                                           const QDir &workingFolder)
    : imageSet(std::move(imageSet)), options(std::move(options)), workingFolder(workingFolder)
{
}

DenseReconstructionAlgorithm::~DenseReconstructionAlgorithm() = default;

bool DenseReconstructionAlgorithm::cleanWorkingFolder()
{
    QDir folder(workingFolder);
    if (!folder.removeRecursively())
        return false;
    return folder.mkpath(QStringLiteral("."));
}

QString denseCloudName(const QDateTime &moment)
{
    return QStringLiteral("PointCloud_%1").arg(moment.toString(QStringLiteral("yyyy_MM_dd-hh_mm_ss")));
}

std::shared_ptr<HolmvarenPointCloud> runDenseReconstruction(DenseReconstructionAlgorithm &algorithm,
                                                            Approximator::Proxy &proxy)
{
    if (!algorithm.cleanWorkingFolder())
        throw std::runtime_error(
            QCoreApplication::translate("HolReconstruction", "failed_cleaning_working_folder").toStdString());
    const std::shared_ptr<Approximator::Main> main = proxy.cast<Approximator::Main>(2);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Dense reconstruction"), 0.99);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Save point cloud"), 0.01);
    std::shared_ptr<HolmvarenPointCloud> cloud = algorithm.run(main->proxy(0));
    cloud->name = denseCloudName(QDateTime::currentDateTime());
    cloud->notifyNameChanged();
    algorithm.cleanWorkingFolder();
    return cloud;
}
