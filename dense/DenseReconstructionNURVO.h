#pragma once

#include "core/ProjectFolders.h"
#include "dense/DenseReconstructionAlgorithm.h"

#include <memory>

class DenseReconstructionOptionsNURVO;
class HolmvarenProject;
class Workspace;
struct Point;
struct PointXYZRGBL;

// The in-house dense reconstruction after its depth-map stage: filters the
// workspace's depth maps, fuses them into points in an out-of-core octree
// under "Kvproject/temp/pc", merges each cell by medians into "fused.bin" and
// returns the points as a cloud placed at the rounded centre of the first
// pose. One workspace gives the same cloud on any number of threads.
class DenseReconstructionNURVO : public DenseReconstructionAlgorithm
{
public:
    // options must be a DenseReconstructionOptionsNURVO. Works below the
    // image set's folder (ProjectWorkingBase of it).
    DenseReconstructionNURVO(std::shared_ptr<HolmvarenImageSet> imageSet,
                             std::shared_ptr<DenseReconstructionOptionsNURVO> options);
    // Works in the temporary folder of base, held as long as the object.
    DenseReconstructionNURVO(std::shared_ptr<HolmvarenImageSet> imageSet,
                             std::shared_ptr<DenseReconstructionOptionsNURVO> options, ProjectWorkingBase base);

    // Replaces the workspace (that of a finished depth-map stage on the same
    // image set and options).
    void setWorkspace(std::shared_ptr<Workspace> workspace);

    // Logs the six fusion options (carried for scripts, read by no stage),
    // then runs the filter, the point fusion and the median fusion in three
    // phases. Throws std::logic_error without options or workspace; the
    // translated "error_dense_io" for a file error (an unwritable mask or
    // cell, a missing, short or over-counted fused.bin); passes a stop on.
    std::shared_ptr<HolmvarenPointCloud> run(Approximator::Proxy &proxy) override;

    std::shared_ptr<Workspace> workspace;

private:
    ProjectWorkingBase mBase;
};

// Returns the project's record of a fused point: colour 0xFF000000 + rgb,
// scale / 0.75 * 2, confidence 1.
PointXYZRGBL cloudPointOf(const Point &point);

// Runs the whole in-house dense road for a caller: the depth-map stage with
// its own progress handle, then the reconstruction with another; removes the
// "depthmaps" folder (only inside the project's temporary folder) after a
// successful reconstruction and adds the cloud to the project. A failing
// stage throws and adds nothing.
std::shared_ptr<HolmvarenPointCloud> reconstructDenseCloud(HolmvarenProject &project,
                                                           std::shared_ptr<DenseReconstructionOptionsNURVO> options,
                                                           Approximator::Proxy &depthmapProxy,
                                                           Approximator::Proxy &reconstructionProxy);
