#pragma once

#include <QDir>

#include <memory>

class DenseReconstructionOptions;
class QDateTime;
class HolmvarenImageSet;
class HolmvarenPointCloud;
namespace Approximator {
class Proxy;
}

// The base of every dense reconstruction engine: the aligned image set, the
// engine's options and the folder the engine writes its intermediate files to.
class DenseReconstructionAlgorithm
{
public:
    DenseReconstructionAlgorithm(std::shared_ptr<HolmvarenImageSet> imageSet,
                                 std::shared_ptr<DenseReconstructionOptions> options, const QDir &workingFolder);
    virtual ~DenseReconstructionAlgorithm();

    // Computes the cloud, reporting only through proxy (cast once) and writing
    // only inside workingFolder; returns a cloud or throws.
    virtual std::shared_ptr<HolmvarenPointCloud> run(Approximator::Proxy &proxy) = 0;

    // Removes workingFolder with its content (a missing folder counts as
    // removed), then makes it again with any missing parents; true when both
    // steps succeeded (no creation is tried after a failed removal).
    bool cleanWorkingFolder();

    std::shared_ptr<HolmvarenImageSet> imageSet;
    std::shared_ptr<DenseReconstructionOptions> options;
    QDir workingFolder;
};

// Runs one dense reconstruction: cleans the working folder (else throws the
// translated "failed_cleaning_working_folder" before anything else), runs the
// algorithm in the first of two progress phases ("Dense reconstruction" 0.99,
// "Save point cloud" 0.01), names the cloud "PointCloud_yyyy_MM_dd-hh_mm_ss"
// (local time), cleans the folder again (result ignored) and returns the
// cloud, which nobody has saved or added to a project yet. The algorithm's
// exceptions, a stop included, pass through and leave its files in place.
std::shared_ptr<HolmvarenPointCloud> runDenseReconstruction(DenseReconstructionAlgorithm &algorithm,
                                                            Approximator::Proxy &proxy);

// Returns the cloud name for the moment: "PointCloud_yyyy_MM_dd-hh_mm_ss".
QString denseCloudName(const QDateTime &moment);
