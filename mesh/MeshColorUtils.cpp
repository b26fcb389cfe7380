// oneTBB before Qt: TBB declares members named emit.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "mesh/MeshColorUtils.h"

#include "model/HolmvarenMesh.h"

#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace MeshColorUtils {

namespace {

using Rgb = std::array<float, 3>;

template <typename Body>
void parallelOver(std::size_t count, const Body &body)
{
    if (count == 0)
        return;
    tbb::task_group_context context;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), body, tbb::auto_partitioner(), context);
}

bool isPresent(const Rgb &c)
{
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
}

Rgb meanOf(const MeshVertexColorAccumulator &a)
{
    return {{a.red / a.weight, a.green / a.weight, a.blue / a.weight}};
}

std::uint8_t toByte(float mean)
{
    const float rounded = std::roundf(mean);
    if (!(rounded < 255.0f))
        return 255;
    return rounded > 0.0f ? std::uint8_t(rounded) : 0;
}

using NeighbourList = std::vector<std::pair<float, std::size_t>>;

bool hasNeighbour(const NeighbourList &list, std::size_t other)
{
    for (const auto &entry : list)
        if (entry.second == other)
            return true;
    return false;
}

} // namespace

void blendModalityContributions(std::vector<MeshVertexColorAccumulator> &primary,
                                const std::vector<MeshVertexColorAccumulator> &secondary, float primary_weight)
{
    if (primary.size() != secondary.size())
        throw std::invalid_argument("MeshColorUtils::blendModalityContributions: modality sizes mismatch");
    if (primary_weight < 0.0f)
        throw std::invalid_argument("MeshColorUtils::blendModalityContributions: primary_weight must be non-negative");
    parallelOver(primary.size(), [&](const tbb::blocked_range<std::size_t> &range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            MeshVertexColorAccumulator &p = primary[i];
            const MeshVertexColorAccumulator &s = secondary[i];
            if (s.weight <= 0.0f) {
                p.normalize();
            } else if (p.weight <= 0.0f) {
                p = s;
                p.normalize();
            } else {
                const Rgb pm = meanOf(p), sm = meanOf(s);
                const float w = primary_weight;
                p.red = (w * pm[0] + sm[0]) / (w + 1.0f);
                p.green = (w * pm[1] + sm[1]) / (w + 1.0f);
                p.blue = (w * pm[2] + sm[2]) / (w + 1.0f);
                p.weight = 1.0f;
            }
        }
    });
}

void finalizeColors(HolmvarenMesh &mesh, const std::vector<MeshVertexColorAccumulator> &accumulators,
                    std::uint32_t blankColor)
{
    if (accumulators.size() != mesh.size())
        throw std::invalid_argument("MeshColorUtils::finalizeColors: accumulator size mismatch");
    const std::uint8_t blankRed = std::uint8_t(blankColor >> 16), blankGreen = std::uint8_t(blankColor >> 8),
                       blankBlue = std::uint8_t(blankColor);
    parallelOver(accumulators.size(), [&](const tbb::blocked_range<std::size_t> &range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const MeshVertexColorAccumulator &a = accumulators[i];
            PointXYZRGBL &p = mesh.point(i);
            if (a.weight > 0.0f) {
                const Rgb mean = meanOf(a);
                p.red = toByte(mean[0]);
                p.green = toByte(mean[1]);
                p.blue = toByte(mean[2]);
            } else {
                p.red = blankRed;
                p.green = blankGreen;
                p.blue = blankBlue;
            }
        }
    });
    mesh.cloudModelChanged(HolmvarenCloud::ChangeColors);
}

void interpolateUncoloredVertices(HolmvarenMesh &mesh, std::vector<MeshVertexColorAccumulator> &accumulators,
                                  unsigned long maxIterations, float tolerance)
{
    const std::size_t n = mesh.size();
    if (accumulators.size() != n)
        throw std::invalid_argument("MeshColorUtils::interpolateUncoloredVertices: accumulator size mismatch");
    if (n == 0)
        return;

    std::vector<bool> colored(n);
    std::vector<std::size_t> uncolored;
    for (std::size_t i = 0; i < n; ++i) {
        colored[i] = accumulators[i].weight > 0.0f;
        if (!colored[i])
            uncolored.push_back(i);
    }
    if (uncolored.empty())
        return;

    // Edges with an uncoloured end, each once, weighted by inverse length.
    std::unordered_map<std::size_t, NeighbourList> neighbours;
    const auto position = [&](std::size_t i) {
        const PointXYZRGBL &p = mesh.point(i);
        return Eigen::Vector3f(p.x, p.y, p.z);
    };
    const auto addEdge = [&](std::size_t a, std::size_t b) {
        if (colored[a] && colored[b])
            return;
        NeighbourList &listA = neighbours[a];
        NeighbourList &listB = neighbours[b];
        if (listB.size() < listA.size() ? hasNeighbour(listB, a) : hasNeighbour(listA, b))
            return;
        const float d = (position(a) - position(b)).norm();
        const float w = d > 1e-10f ? 1.0f / d : 1e10f;
        listA.emplace_back(w, b);
        listB.emplace_back(w, a);
    };
    for (const HolmvarenMesh::Triangle &t : mesh.triangles()) {
        addEdge(t[0], t[1]);
        addEdge(t[1], t[2]);
        addEdge(t[2], t[0]);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Rgb> current(n, Rgb{{nan, nan, nan}});
    for (std::size_t i = 0; i < n; ++i)
        if (colored[i])
            current[i] = meanOf(accumulators[i]);
    std::vector<Rgb> next = current;

    unsigned long sweeps = 0;
    float maxChange = 0.0f;
    std::atomic<bool> noFirstValues{false};
    std::mutex changeLock;
    bool converged = false;
    while (sweeps < maxIterations || !noFirstValues.load()) {
        maxChange = 0.0f;
        noFirstValues.store(true);
        parallelOver(uncolored.size(), [&](const tbb::blocked_range<std::size_t> &range) {
            float localMax = 0.0f;
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                const std::size_t v = uncolored[k];
                const auto found = neighbours.find(v);
                if (found == neighbours.end())
                    continue;
                Rgb sum{{0.0f, 0.0f, 0.0f}};
                float weightSum = 0.0f;
                for (const auto &[w, other] : found->second) {
                    const Rgb &value = current[other];
                    if (!isPresent(value))
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * value[c];
                    weightSum += w;
                }
                if (!(weightSum > 0.0f))
                    continue;
                const Rgb value{{sum[0] / weightSum, sum[1] / weightSum, sum[2] / weightSum}};
                if (isPresent(current[v])) {
                    const float dr = value[0] - current[v][0], dg = value[1] - current[v][1],
                                db = value[2] - current[v][2];
                    localMax = std::max(localMax, std::sqrt(dr * dr + dg * dg + db * db));
                } else {
                    noFirstValues.store(false);
                }
                next[v] = value;
            }
            std::lock_guard<std::mutex> lock(changeLock);
            maxChange = std::max(maxChange, localMax);
        });
        std::swap(current, next);
        if (maxChange < tolerance && noFirstValues.load()) {
            std::cout << "Jacobi iteration converged in " << sweeps << " iterations" << std::endl;
            converged = true;
            break;
        }
        ++sweeps;
    }
    if (!converged && maxChange > tolerance)
        std::cout << "Jacobi iteration did not converge in " << sweeps << " iterations (max change: "
                  << double(maxChange) << ")" << std::endl;

    for (const std::size_t v : uncolored) {
        if (!isPresent(current[v]))
            continue;
        accumulators[v] = MeshVertexColorAccumulator{current[v][0], current[v][1], current[v][2], 1.0f};
    }
}

} // namespace MeshColorUtils
