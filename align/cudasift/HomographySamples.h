#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace cudasift {

// Samples of the homography search: loops rounded up to a multiple of 16
// columns of four distinct point indices drawn from the valid list (table row
// r, column j at r x columns + j). Draws come from the given generator.
struct HomographySamples
{
    int columns = 0;
    std::vector<std::int32_t> table;
};

int HomographySampleCount(int loops);
HomographySamples DrawHomographySamples(const std::vector<std::int32_t> &valid, int loops, std::mt19937 &random);

// The first sample with the largest count; -1 for none.
int BestHomographySample(const std::int32_t *counts, int samples);

} // namespace cudasift
