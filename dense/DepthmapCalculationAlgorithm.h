#pragma once

#include "core/ProjectFolders.h"

#include <QDir>
#include <QString>

#include <memory>

class Bundle;
class DenseReconstructionOptionsNURVO;
class HolmvarenImageSet;
class Pose;
class Workspace;
namespace Approximator {
class Proxy;
}

// The depth-map stage of the in-house dense engine. From an aligned image set
// it keeps the enabled views with pose and intrinsic, moves them to the
// rounded centre of the first pose, writes their undistorted copies at the
// level's scale into "depthmaps" of the project's temporary folder (as
// view_<id>.jpg, cut into tiles when one solve would not fit the memory
// budget), builds and initialises the dense workspace from them and computes
// one depth and normal map per reference view. It ends by writing the box of
// all depth maps to span.bin in the workspace's working folder.
class DepthmapCalculationAlgorithm
{
public:
    // Works below the image set's folder (ProjectWorkingBase of it).
    DepthmapCalculationAlgorithm(std::shared_ptr<HolmvarenImageSet> imageSet,
                                 std::shared_ptr<DenseReconstructionOptionsNURVO> options);
    // Works in the temporary folder of base, held as long as the object.
    DepthmapCalculationAlgorithm(std::shared_ptr<HolmvarenImageSet> imageSet,
                                 std::shared_ptr<DenseReconstructionOptionsNURVO> options, ProjectWorkingBase base);
    ~DepthmapCalculationAlgorithm();

    // Runs the stage in the first of two progress phases (0.8 and 0.2). Throws
    // std::logic_error "Invalid dense reconstruction options" without options;
    // the translated "failed_cleaning_working_folder" when "depthmaps" cannot
    // be emptied; "unknown_error_dense" naming the view when a solve fails or
    // no depth map could be made; "error_dense_io" on a file error; a stop as
    // the translated "stopped".
    void run(Approximator::Proxy &proxy);

    // The workspace of the last run (empty before the first).
    std::shared_ptr<Workspace> workspace() const;
    QString depthmapsPath() const;

private:
    std::shared_ptr<HolmvarenImageSet> imageSet;
    std::shared_ptr<DenseReconstructionOptionsNURVO> options;
    std::shared_ptr<Workspace> mWorkspace;
    ProjectWorkingBase mBase;
    QDir depthmapsFolder;
};

// Returns the identity rotation at the rounded centre (halves away from zero)
// of the bundle's first pose, the identity without poses: the origin of the
// workspace coordinates of the dense road.
Pose denseOriginPose(const Bundle &bundle);
