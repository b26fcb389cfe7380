#pragma once

#include <cstdint>

// How much the GPU SIFT extractor shrinks (d > 0, by 2^d) or enlarges (d < 0)
// an image before its first octave, so that the image fits a quarter of the
// device's layered-surface limits and its pyramid fits 80 % of the device's
// total memory after the fixed feature buffers.
namespace cudasift {

struct PopSiftPipelineShape
{
    int maxFeatures = 250000;
    int octaves = 6;
    int levelsPerOctave = 3;
};

// 1148 F + 4 O + 32 F O bytes (335000024 for the defaults).
std::uint64_t popSiftFixedCost(const PopSiftPipelineShape &shape);
// 1 + 1/4 + 1/16 + ... with one term per octave.
double popSiftPyramidFactor(int octaves);

// The downsampling of a width x height image at a feature level (3 may
// enlarge up to one octave), given the device's surface limits (already
// divided by 4; 0 when unknown) and its total memory (0 when the query failed).
float popSiftDownsampling(int width, int height, int maxWidth, int maxHeight, std::uint64_t totalMemory, int level,
                          const PopSiftPipelineShape &shape = PopSiftPipelineShape());

} // namespace cudasift
