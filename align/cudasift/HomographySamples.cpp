#include "align/cudasift/HomographySamples.h"

#include "align/cudasift/CudaSiftTypes.h"

namespace cudasift {

int HomographySampleCount(int loops) { return AlignUp(loops < 1 ? 1 : loops, 16); }

HomographySamples DrawHomographySamples(const std::vector<std::int32_t> &valid, int loops, std::mt19937 &random)
{
    HomographySamples samples;
    samples.columns = HomographySampleCount(loops);
    samples.table.assign(std::size_t(samples.columns) * 4, 0);
    const auto n = std::uint32_t(valid.size());
    if (n < 4)
        return samples;
    auto draw = [&] { return random() % n; };
    for (int j = 0; j < samples.columns; ++j) {
        std::uint32_t p1 = draw(), p2 = draw(), p3 = draw(), p4 = draw();
        while (p2 == p1)
            p2 = draw();
        while (p3 == p1 || p3 == p2)
            p3 = draw();
        while (p4 == p1 || p4 == p2 || p4 == p3)
            p4 = draw();
        const std::uint32_t picks[4] = {p1, p2, p3, p4};
        for (int r = 0; r < 4; ++r)
            samples.table[std::size_t(r) * std::size_t(samples.columns) + std::size_t(j)] = valid[picks[r]];
    }
    return samples;
}

int BestHomographySample(const std::int32_t *counts, int samples)
{
    int best = -1, bestCount = -1;
    for (int j = 0; j < samples; ++j)
        if (counts[j] > bestCount) {
            bestCount = counts[j];
            best = j;
        }
    return best;
}

} // namespace cudasift
