#include "align/SequentialEngineRun.h"

#include "align/sequential/SequentialSfMReconstructionEngine.h"
#include "align/sequential/SequentialSfMReconstructionEngine2.h"

#include <memory>

namespace {

void configure(mvg::sfm::SequentialSfMBase &engine, const SequentialEngineRun &run)
{
    engine.SetFeaturesProvider(run.features);
    engine.SetMatchesProvider(run.matches);
    engine.SetUnknownCameraType(mvg::cameras::PINHOLE_CAMERA_RADIAL3);
    engine.SetLockedIntrinsics(run.lockedIntrinsics);
    engine.intrinsic_refinement_options_ = run.intrinsicRefinement;
    engine.b_use_motion_prior_ = false;
}

} // namespace

bool runSequentialEngine(const SequentialEngineRun &run, mvg::sfm::SfM_Data &scene,
                         mvg::system::C_Progress *progress)
{
    std::unique_ptr<mvg::sfm::SfMSceneInitializer> initializer;
    std::unique_ptr<mvg::sfm::SequentialSfMBase> engine;
    if (run.fromScene)
    {
        initializer = std::make_unique<mvg::sfm::SfMSceneInitializer>(scene, run.features, run.matches);
        engine = std::make_unique<mvg::sfm::SequentialSfMReconstructionEngine2>(initializer.get(), scene,
                                                                                run.outputFolder, run.reportFile);
    }
    else
        engine = std::make_unique<mvg::sfm::SequentialSfMReconstructionEngine>(scene, run.outputFolder,
                                                                               run.reportFile);
    configure(*engine, run);
    if (!engine->Process(progress))
        return false;
    scene = engine->Get_SfM_Data();
    return true;
}
