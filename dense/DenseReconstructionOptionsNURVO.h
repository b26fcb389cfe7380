#pragma once

#include "dense/DenseReconstructionOptions.h"

#include <cstdint>
#include <vector>

// The options of the in-house dense engine, shared by the depth-map stage and
// the dense reconstruction. The six fusion and dispersion fields are the
// script's keys of the same names.
class DenseReconstructionOptionsNURVO : public DenseReconstructionOptions
{
public:
    // Defaults; devices are every CUDA device present (none without CUDA).
    explicit DenseReconstructionOptionsNURVO(std::int32_t level);
    ~DenseReconstructionOptionsNURVO() override;

    // The base-2 logarithm of the image downscale of the level: 0, 0.5, 1,
    // 1.5, 2 and 4 for levels 0 to 5; throws std::runtime_error "Unknown dense
    // reconstruction level" for any other.
    virtual float levelScale() const;

    std::vector<std::int32_t> devices;
    std::uint64_t fusionMinPoints = 5;
    float fusionMaxReprojectionError = 1.8f;
    // Radians.
    float fusionMaxAngleError = 0.7853982f;
    float fusionMaxColorError = 1e10f;
    float spatialDispersion = 3.f;
    float colorDispersion = 0.3f;
    std::int32_t bands = 4;
    std::int32_t iterations = 4;
    bool skipExistingMasks = false;
    // Caps the OpenMP threads of the CPU solver (0: all).
    std::int32_t threads = 0;
    // Bytes one CPU solve may take when there is no device (the split budget);
    // a quarter of the physical memory by default.
    std::uint64_t hostMemoryBudget = 0;
};

// Returns a quarter of the physical memory (1 GiB when it cannot be read).
std::uint64_t defaultHostMemoryBudget();
