// The GPU kernels' per-voxel functions, run on the host in launch order, against the CPU TGV
// solver on the same octree: the same iteration up to half-precision storage of w_bar.
#include "nurvo/cuda/adaptive_voxel_grid_gpu_transfer.h"
#include "nurvo/fusion/LinearOctree.h"
#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace nurvo::cuda;

namespace {

constexpr int kFinest = 4;
constexpr float kRootSize = 4.f;
const Eigen::Vector3f kOrigin(-2.f, -2.f, -2.f);

// A balanced shell of cells around the unit sphere with votes from the signed distance.
AdaptiveRangeImageIntegrationTGV::Octree sphereOctree()
{
    const float edge = kRootSize / float(1 << kFinest);
    LinearOctree<int, std::plus<int>> cells;
    const std::uint32_t n = 1u << kFinest;
    for (std::uint32_t x = 0; x < n; ++x)
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t z = 0; z < n; ++z) {
                const MortonCode key = MortonCode::fromCoordinates(x, y, z, kFinest);
                if (std::fabs(voxelCentre(key, kRootSize, kOrigin).norm() - 1.f) <= 2.f * edge)
                    cells.nodes.emplace_back(key, 1);
            }
    cells.balance(2, true, true);
    AdaptiveRangeImageIntegrationTGV::Octree octree;
    octree.voxels.resize(cells.nodes.size());
    for (std::size_t i = 0; i < cells.nodes.size(); ++i) {
        auto &v = octree.voxels[i];
        std::memset(static_cast<void *>(&v), 0, sizeof v);
        v.key = cells.nodes[i].first;
        const float s = (voxelCentre(v.key, kRootSize, kOrigin).norm() - 1.f) / (1.5f * edge);
        v.bins[binOfDistance(s)] = 3;
        v.bins[binOfDistance(0.5f * s + 0.3f)] += 1;
        if (i % 7 == 0)
            v.bins[9] += 2;
    }
    octree.setASize = octree.voxels.size();
    octree.calculateConnectivityParallel();
    return octree;
}

template <class T, int C>
struct Plane
{
    explicit Plane(const PitchMemory<T, C> &image) : image(image), bytes(stagingCopy(this->image)) {}
    Plane(const PitchMemory<T, C> &image, std::vector<unsigned char> bytes) : image(image), bytes(std::move(bytes)) {}
    DeviceImage<T, C> view() { return stagingView(image, bytes); }
    PitchMemory<T, C> image;
    std::vector<unsigned char> bytes;
};

template <class T, int C>
PitchMemory<T, C> pitched(std::size_t width, std::size_t height)
{
    PitchMemory<T, C> m(width, height);
    m.pitch = m.rowBytes() + 16;
    return m;
}

} // namespace

TEST(AdaptiveIntegrationEquivalence, FiftyIterationsMatchTheCpuSolver)
{
    AdaptiveRangeImageIntegrationTGV::Octree cpuOctree = sphereOctree();
    ASSERT_GT(cpuOctree.voxels.size(), 500u);
    AdaptiveRangeImageIntegrationTGV cpu(kOrigin, cpuOctree, kRootSize);
    cpu.initialize();
    cpu.step_size_method = 0;
    cpu.tau = cpu.sigma = 0.0981980488f;
    cpu.tolerance = -1.f; // no early stop
    cpu.options.iterations = 50;
    const AdaptiveRangeImageIntegrationTGV::Octree start = cpuOctree;
    testing::internal::CaptureStdout();
    cpu.optimize([] {}, 0);
    testing::internal::GetCapturedStdout();

    const int n = static_cast<int>(start.voxels.size());
    AdaptiveVoxelDataGPU<10> set(n);
    for (auto *image : {&set.voxel_values, &set.voxel_values_bar})
        image->pitch = image->rowBytes() + 16;
    set.voxel_neighbors.pitch = set.voxel_neighbors.rowBytes() + 16;
    set.voxel_levels.pitch = set.voxel_p.pitch = set.voxel_r.pitch = set.voxel_q.pitch = set.voxel_r_bar.pitch =
        set.voxel_bins.pitch = 4 * n;
    using Transfer = AdaptiveVoxelDataGPU<10>::Transfer;
    Plane<std::int32_t, 4> nb(set.voxel_neighbors, transfer::pack(set, Transfer::Neighbors, start));
    Plane<std::uint8_t, 1> level(set.voxel_levels, transfer::pack(set, Transfer::Levels, start));
    Plane<float, 1> u(set.voxel_values, transfer::pack(set, Transfer::Values, start));
    Plane<HalfBits, 3> p(set.voxel_p, transfer::pack(set, Transfer::P, start));
    Plane<HalfBits, 3> w(set.voxel_r, transfer::pack(set, Transfer::R, start));
    Plane<HalfBits, 6> r(set.voxel_q, transfer::pack(set, Transfer::Q, start));
    Plane<float, 1> uBar(set.voxel_values_bar);
    Plane<HalfBits, 3> wBar(set.voxel_r_bar);
    Plane<std::uint8_t, 10> bins(set.voxel_bins);
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 10; ++b)
            bins.view()(i, 0, b) = start.voxels[i].bins[b];

    const IntegrationConstants k;
    const int forward[3] = {5, 3, 1}, backward[3] = {4, 2, 0};
    const float step = 0.0981980488f;
    const PrimalParameters primal{step, 0.16f, 1.f, 0.00001f};
    for (int i = 0; i < n; ++i)
        initExtrapolatedValuesVoxel(u.view(), uBar.view(), w.view(), wBar.view(), i);
    for (int it = 0; it < 50; ++it) {
        for (int i = 0; i < n; ++i)
            tgvDualStepPVoxel(nb.view(), level.view(), p.view(), uBar.view(), wBar.view(), step, 2.f, forward, i);
        for (int i = 0; i < n; ++i)
            dualStepRVoxel(nb.view(), level.view(), r.view(), wBar.view(), step, 0.5f, forward, i);
        for (int i = 0; i < n; ++i)
            primalStepUVoxel(k, nb.view(), level.view(), bins.view(), p.view(), u.view(), uBar.view(), primal, i);
        for (int i = 0; i < n; ++i)
            primalStepRVoxel(nb.view(), level.view(), r.view(), p.view(), w.view(), wBar.view(), step, 1.f, backward, i);
    }
    float worst = 0.f, moved = 0.f;
    for (int i = 0; i < n; ++i) {
        worst = std::max(worst, std::fabs(u.view()(i, 0) - cpuOctree.voxels[i].value));
        moved = std::max(moved, std::fabs(cpuOctree.voxels[i].value - start.voxels[i].value));
    }
    EXPECT_GT(moved, 0.01f) << "the iterations change u";
    EXPECT_LE(worst, 1e-3f);
}
