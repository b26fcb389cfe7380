#include "align/GlobalEngineRun.h"

#include "align/global/GlobalSfMReconstructionEngine_RelativeMotions.h"

bool runGlobalEngine(const GlobalEngineRun &run, mvg::sfm::SfM_Data &scene, mvg::system::C_Progress *progress)
{
    mvg::sfm::GlobalSfMReconstructionEngine_RelativeMotions engine(scene, run.outputFolder, run.reportFile);
    engine.AttachFeatureSource(run.features);
    engine.AttachMatchSource(run.matches);
    engine.intrinsic_refinement_options_ = run.intrinsicRefinement;
    engine.SetLockedIntrinsics(run.lockedIntrinsics);
    engine.b_use_motion_prior_ = false;
    engine.ChooseRotationMethod(3);
    engine.ChooseTranslationMethod(4);
    if (!engine.Process(progress))
        return false;
    scene = engine.Get_SfM_Data();
    return true;
}
