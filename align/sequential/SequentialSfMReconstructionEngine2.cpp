#include "align/sequential/SequentialSfMReconstructionEngine2.h"

#include <iostream>
#include <stdexcept>

namespace mvg::sfm {

SequentialSfMReconstructionEngine2::SequentialSfMReconstructionEngine2(SfMSceneInitializer *initializer,
                                                                       const SfM_Data &scene,
                                                                       const std::string &outputDirectory,
                                                                       const std::string &loggingFile)
    : SequentialSfMBase(scene, outputDirectory, loggingFile, "SequentialSfMReconstructionEngine2"),
      initializer_(initializer)
{
}

bool SequentialSfMReconstructionEngine2::Process(system::C_Progress *progress)
{
    if (!initializer_)
        throw std::invalid_argument("SequentialSfMReconstructionEngine2: no scene initializer");
    prepare(progress);

    progress->restart(1);
    if (!initializer_->Process())
    {
        std::cerr << "SequentialSfM2: the scene initializer failed" << std::endl;
        return false;
    }
    // The start keeps the initializer's poses (and cameras); the structure is rebuilt from every
    // track that the posed views see.
    sfm_data_.poses.clear();
    for (const auto &[id, pose] : initializer_->Get_sfm_data().poses)
        sfm_data_.poses[id] = pose;
    for (const auto &[id, intrinsic] : initializer_->Get_sfm_data().intrinsics)
        if (sfm_data_.intrinsics.count(id))
            sfm_data_.intrinsics[id] = std::shared_ptr<cameras::IntrinsicBase>(intrinsic->clone());
    sfm_data_.structure.clear();
    if (posedViews().size() < 2)
    {
        std::cerr << "SequentialSfM2: the initial scene has fewer than two posed views" << std::endl;
        return false;
    }
    growStructure();
    if (progress->isCanceled() || !adjust(intrinsic_refinement_options_, progress))
        return false;
    if (sfm_data_.structure.empty())
    {
        std::cerr << "SequentialSfM2: no landmark survives the initial adjustment" << std::endl;
        return false;
    }
    ++*progress;

    const std::size_t posed = posedViews().size();
    const std::uint64_t remaining = sfm_data_.views.size() > posed ? sfm_data_.views.size() - posed : 0;
    progress->restart(remaining);
    if (!resectionLoop(progress, remaining))
        return false;

    progress->restart(1);
    growStructure();
    if (!adjust(intrinsic_refinement_options_, progress))
        return false;
    ++*progress;
    return true;
}

} // namespace mvg::sfm
