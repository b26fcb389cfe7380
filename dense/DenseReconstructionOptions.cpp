#include "dense/DenseReconstructionOptions.h"

DenseReconstructionOptions::~DenseReconstructionOptions() = default;

int registerDenseReconstructionLevel()
{
    return qRegisterMetaType<DenseReconstructionOptions::Level>("DenseReconstructionOptions::Level");
}

namespace {
// Option widgets store the level in a QVariant from the start.
const int kLevelTypeId = registerDenseReconstructionLevel();
} // namespace
