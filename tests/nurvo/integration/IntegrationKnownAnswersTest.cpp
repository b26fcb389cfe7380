// Known answers of the CPU range-image integration: records, votes, bins, steps and differences.
#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"
#include "nurvo/integration/AdaptiveRangeImageIntegrationTV.h"
#include "nurvo/integration/FiniteDifferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using TVOctree = AdaptiveRangeImageIntegrationTV::Octree;
using TGVOctree = AdaptiveRangeImageIntegrationTGV::Octree;

template <typename Octree>
Octree isolatedVoxels(std::size_t count, std::uint8_t level = 0) {
  Octree octree;
  octree.voxels.resize(count);
  for (auto& voxel : octree.voxels) {
    std::memset(&voxel, 0, sizeof(voxel));
    std::memset(voxel.neighbors, 0xFF, sizeof(voxel.neighbors));
    voxel.key = MortonCode::fromCoordinates(0, 0, 0, level);
  }
  octree.setASize = count;
  return octree;
}

std::vector<OptimizationResult::Entry> entries(std::initializer_list<std::pair<std::uint64_t, float>> list) {
  std::vector<OptimizationResult::Entry> out;
  for (const auto& e : list) out.push_back({e.first, e.second});
  return out;
}

void expectHistory(const OptimizationResult& r, const std::vector<OptimizationResult::Entry>& expected) {
  ASSERT_EQ(r.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.entries[i].iteration, expected[i].iteration) << i;
    EXPECT_FLOAT_EQ(r.entries[i].objective, expected[i].objective) << i;
  }
}

TEST(IntegrationRecordsTest, RadiusHistoriesAndStoredValues) {
  EXPECT_FLOAT_EQ(voxelRadius(0.f, 3, 8.f), 0.5f);
  EXPECT_FLOAT_EQ(voxelRadius(0.25f, 3, 8.f), 0.25f);

  OptimizationResult empty, three, a, b;
  three.entries = entries({{0, 1.f}, {1, 2.f}, {2, 3.f}});
  empty.merge(three);
  expectHistory(empty, three.entries);
  a.entries = entries({{0, 1.f}, {5, 2.f}});
  b.entries = entries({{0, 0.5f}, {5, 0.5f}, {9, 3.f}});
  a.merge(b);
  expectHistory(a, entries({{0, 1.5f}, {5, 2.5f}, {9, 3.f}}));
  OptimizationResult c, d;
  c.entries = entries({{0, 1.f}});
  d.entries = entries({{1, 1.f}});
  EXPECT_THROW(c.merge(d), std::runtime_error);
  OptimizationResult e, f;
  e.entries = entries({{499, 1.f}});
  f.entries = entries({{0, 4.f}, {2, 3.f}});
  e.append(f);
  expectHistory(e, entries({{499, 1.f}, {500, 4.f}, {502, 3.f}}));
  OptimizationResult g;
  g.append(f);
  expectHistory(g, f.entries);

  VoxelDataTGV source{}, target{};
  source.value = 0.375f;
  for (int i = 0; i < 3; ++i) source.r[i] = Imath::half(0.1f * float(i + 1));
  for (int i = 0; i < 6; ++i) source.q[i] = Imath::half(-0.05f * float(i + 1));
  target.bins[3] = 7;
  target.p[1] = Imath::half(0.5f);
  target.scale = 2.f;
  const VoxelValues values = source.values();
  unsigned char bytes[24];
  std::memcpy(bytes, &values, 24);
  EXPECT_EQ(bytes[22], 0);
  EXPECT_EQ(bytes[23], 0);
  target.setValues(values);
  EXPECT_EQ(target.value, source.value);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(target.r[i].bits(), source.r[i].bits());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(target.q[i].bits(), source.q[i].bits());
  EXPECT_EQ(target.bins[3], 7);
  EXPECT_EQ(float(target.p[1]), 0.5f);
  EXPECT_EQ(target.scale, 2.f);
}

// A sampler that reports one range everywhere (or NaN), to place votes exactly.
class ConstantSampler : public DepthSampler {
 public:
  ConstantSampler(const View& view, float depth) : DepthSampler(view), depth(depth) {}
  std::optional<std::pair<float, float>> sample(const Eigen::Vector2f&, float) const override {
    return std::make_pair(depth, 1.f);
  }
  float depth;
};

TEST(IntegrationVotesTest, BinsOfExactDistances) {
  // Focal length 128 and range 8 on the optical axis: pixel footprint 1/32 at the surface, so
  // with radius 1/32 the truncation is t = 6/32 and the occlusion limit 18/32 behind the surface.
  Workspace::ViewInfo info;
  info.width = 16;
  info.height = 12;
  info.K << 128, 0, 8, 0, 128, 6, 0, 0, 1;
  const auto view = makeWorldSrcView(info);
  const ConstantSampler sampler(*view, 8.f);
  const ConstantSampler nanSampler(*view, std::numeric_limits<float>::quiet_NaN());
  AdaptiveRangeImageIntegration::Options options;
  options.apply_footprint_weight = false;
  struct Case {
    float z;  // the voxel centre on the optical axis
    int bin;  // -1: no vote, count -1
  };
  const Case cases[] = {{8.f - 0.1875f, 8},  {8.f + 0.1875f, 1},  {8.f - 0.1876f, 9},
                        {8.f + 0.5625f, 0},  {8.f + 0.5626f, -1}, {8.f - 0.1f, 7}};
  for (const Case& c : cases) {
    TVOctree octree = isolatedVoxels<TVOctree>(1);
    std::memset(octree.voxels[0].neighbors, 0, sizeof(octree.voxels[0].neighbors));
    octree.voxels[0].scale = 1.f / 32.f;
    const Eigen::Vector3f origin(-0.5f, -0.5f, c.z - 0.5f);
    AdaptiveRangeImageIntegration::integrate(octree, *view, nanSampler, options, 1.f, origin);
    EXPECT_EQ(octree.voxels[0].nodeData().values[10], 0.0) << "a NaN range casts no vote";
    AdaptiveRangeImageIntegration::integrate(octree, *view, sampler, options, 1.f, origin);
    const NodeData& votes = octree.voxels[0].nodeData();
    if (c.bin < 0) {
      EXPECT_EQ(votes.values[10], -1.0) << c.z;
      for (int i = 0; i < 10; ++i) EXPECT_EQ(votes.values[i], 0.0) << c.z;
      // A later vote turns the mark into a count of 1.
      AdaptiveRangeImageIntegration::integrate(octree, *view, sampler, options, 1.f,
                                               Eigen::Vector3f(-0.5f, -0.5f, 7.5f));
      EXPECT_EQ(octree.voxels[0].nodeData().values[10], 1.0);
    } else {
      EXPECT_EQ(votes.values[10], 1.0) << c.z;
      for (int i = 0; i < 10; ++i) EXPECT_EQ(votes.values[i], i == c.bin ? 1.0 : 0.0) << c.z << " bin " << i;
    }
  }
}

TEST(IntegrationVotesTest, WeightsToBins) {
  struct Case {
    std::vector<double> weights;  // bins 0..9
    double count;
    std::uint64_t minVotes;
    std::vector<int> bins;
  };
  const Case cases[] = {
      {{0, 2, 2, 0, 0, 0, 0, 0, 0, 0}, 2, 0, {0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {{600, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 300, 0, {255, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{0, 2, 2, 0, 0, 0, 0, 0, 0, 0}, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TVOctree octree = isolatedVoxels<TVOctree>(1);
    NodeData& votes = octree.voxels[0].nodeData();
    for (int i = 0; i < 10; ++i) votes.values[i] = c.weights[std::size_t(i)];
    votes.values[10] = c.count;
    AdaptiveRangeImageIntegration::Options options;
    options.min_votes_per_voxel = c.minVotes;
    AdaptiveRangeImageIntegration::applyWeightsToBins(octree, options);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(int(octree.voxels[0].bins[i]), c.bins[std::size_t(i)]) << i;
    for (const auto& face : octree.voxels[0].neighbors)
      for (std::uint32_t slot : face) EXPECT_EQ(slot, VoxelCell::emptySlot);
  }

  // Weighted mean: W_4 = 2 and W_9 = 2 with empty-space weight 0.5 give 0.25, weight n.
  TVOctree octree = isolatedVoxels<TVOctree>(1);
  NodeData& votes = octree.voxels[0].nodeData();
  std::fill(votes.values, votes.values + 11, 0.0);
  votes.values[4] = 2;
  votes.values[9] = 2;
  votes.values[10] = 4;
  AdaptiveRangeImageIntegration::Options options;
  options.use_weighted_mean = true;
  AdaptiveRangeImageIntegration::applyWeightsToBins(octree, options);
  float mean, weight;
  storedMean(octree.voxels[0].bins, mean, weight);
  EXPECT_FLOAT_EQ(mean, 0.25f);
  EXPECT_EQ(weight, 4.f);

  TGVOctree tgvOctree = isolatedVoxels<TGVOctree>(1);
  AdaptiveRangeImageIntegrationTGV tgv(Eigen::Vector3f::Zero(), tgvOctree, 1.f);
  tgv.options.use_weighted_mean = true;
  EXPECT_THROW(tgv.applyWeightsToBins(), std::invalid_argument);
}

TEST(IntegrationTVTest, StepsAndHistory) {
  TVOctree octree = isolatedVoxels<TVOctree>(1);
  AdaptiveRangeImageIntegrationTV tv(Eigen::Vector3f::Zero(), octree, 1.f);
  auto& voxel = octree.voxels[0];
  EXPECT_EQ(float(voxel.p[0]), 0.f);
  tv.initialize();
  EXPECT_EQ(voxel.value, 0.f) << "no bins: u = 0";
  voxel.bins[4] = 4;
  voxel.value = 0.3f;
  voxel.p[0] = Imath::half(1.2f);
  voxel.p[2] = Imath::half(1.6f);
  tv.options.iterations = 1;
  tv.optimize([] {}, 0);
  EXPECT_NEAR(voxel.value, 0.2872f, 1e-6f) << "the data step of an isolated voxel";
  EXPECT_EQ(voxel.p[0].bits(), Imath::half(0.6f).bits());
  EXPECT_EQ(voxel.p[1].bits(), Imath::half(0.f).bits());
  EXPECT_EQ(voxel.p[2].bits(), Imath::half(0.8f).bits());

  tv.options.iterations = 500;
  const OptimizationResult history = tv.optimize([] {}, 10);
  ASSERT_EQ(history.entries.size(), 11u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(history.entries[i].iteration, 50 * i);
  EXPECT_EQ(history.entries.back().iteration, 499u);
  EXPECT_EQ(tv.optimize([] {}, 0).entries.size(), 500u);
  EXPECT_THROW(tv.optimize(nullptr, 0), std::bad_function_call);

  voxel.bins[4] = 0;
  voxel.bins[9] = 10;
  tv.initialize();
  EXPECT_EQ(voxel.value, 1.f);
  tv.options.iterations = 5;
  tv.optimize([] {}, 0);
  EXPECT_EQ(voxel.value, 1.f) << "pushed up and clamped";
}

TEST(IntegrationTGVTest, StepSizesAndBounds) {
  TGVOctree octree = isolatedVoxels<TGVOctree>(1);
  AdaptiveRangeImageIntegrationTGV tgv(Eigen::Vector3f::Zero(), octree, 1.f);
  struct Case {
    int method;
    float scale;
    float step;
    float L;
  };
  const Case cases[] = {{2, 0.99f, 0.0981980f, 5.0408335f}, {1, 0.99f, 0.1963961f, 5.0408335f},
                        {1, 6.f, 0.1963961f, 5.0408335f}, {0, 0.99f, 0.02f, 0.f}};
  for (const Case& c : cases) {
    tgv.step_size_method = c.method;
    tgv.step_scale = c.scale;
    const std::array<float, 3> steps = tgv.getStepSizes();
    EXPECT_NEAR(steps[0], c.step, 1e-7f) << c.method;
    EXPECT_NEAR(steps[1], c.step, 1e-7f) << c.method;
    EXPECT_EQ(steps[2], c.L) << c.method;
  }
  tgv.step_size_method = 3;
  EXPECT_THROW(tgv.getStepSizes(), std::runtime_error);
  tgv.step_size_method = 2;

  auto& voxel = octree.voxels[0];
  voxel.p[0] = Imath::half(2.5f);
  voxel.q[3] = Imath::half(-0.7f);
  tgv.options.iterations = 1;
  testing::internal::CaptureStdout();
  tgv.optimize([] {}, 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Using step sizes: tau=0.098198, sigma=0.098198, theta=1, L=5.04083\n");
  EXPECT_EQ(float(voxel.p[0]), 2.f);
  EXPECT_EQ(float(voxel.q[3]), -0.5f);

  tgv.initialize();
  tgv.options.iterations = 500;
  voxel.bins[5] = 3;
  testing::internal::CaptureStdout();
  const OptimizationResult history = tgv.optimize([] {}, 10);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(history.entries.empty());
  EXPECT_EQ(history.entries[0].iteration, 0u);
}

// Voxel 0 at level 2 with x neighbours given per case; u of voxel 0 is 0.25.
TEST(FiniteDifferencesTest, NeighbourRuleAndKinds) {
  struct Case {
    const char* what;
    int direction;
    std::vector<std::uint8_t> levels;  // levels of voxels 1.. (forward face slots in order)
    std::vector<float> values;
    bool backward;  // place the neighbours on the backward face instead
    float expected;
  };
  const Case cases[] = {
      {"same level forward", 0, {2}, {0.5f}, false, 0.25f},
      {"coarser forward", 0, {1}, {0.5f}, false, 0.1507557f},
      {"four finer forward", 0, {3, 3, 3, 3}, {0.2f, 0.4f, 0.6f, 0.8f}, false, 0.3015113f},
      {"central, one side", 2, {2}, {1.f}, false, 0.375f},
      {"backward same level", 1, {2}, {0.f}, true, 0.25f},
      {"forward without forward neighbour", 0, {2}, {0.f}, true, 0.f},
  };
  for (const Case& c : cases) {
    TVOctree octree = isolatedVoxels<TVOctree>(1 + c.values.size(), 2);
    octree.voxels[0].value = 0.25f;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      octree.voxels[i + 1].key.level = c.levels[i];
      octree.voxels[i + 1].value = c.values[i];
      octree.voxels[0].neighbors[c.backward ? 4 : 5][i] = std::uint32_t(i + 1);
    }
    AdaptiveRangeImageIntegrationTV tv(Eigen::Vector3f::Zero(), octree, 1.f);
    tv.options.gradient_direction = c.direction;
    const Eigen::Vector3f g = tv.getGradientU(0);
    EXPECT_NEAR(g.x(), c.expected, 1e-6f) << c.what;
    EXPECT_EQ(g.y(), 0.f) << c.what;
    EXPECT_EQ(g.z(), 0.f) << c.what;
    // The solvers' face table classifies the faces once and must give the very same difference.
    namespace fd = finite_differences;
    const fd::FaceTable<decltype(octree.voxels)::value_type> faces(octree.voxels, 1);
    const auto value = [&octree](std::uint32_t j, int) { return octree.voxels[j].value; };
    EXPECT_EQ(fd::gradient(faces, 0, fd::gradientKind(c.direction), value), g) << c.what;
  }

  // Central with a same-level forward neighbour 1 and no backward one, own value 0: 0.5.
  TVOctree octree = isolatedVoxels<TVOctree>(2, 2);
  octree.voxels[1].value = 1.f;
  octree.voxels[0].neighbors[5][0] = 1;
  AdaptiveRangeImageIntegrationTV tv(Eigen::Vector3f::Zero(), octree, 1.f);
  tv.options.gradient_direction = 2;
  EXPECT_FLOAT_EQ(tv.getGradientU(0).x(), 0.5f);
  // The divergence takes the adjoint kind: p.x 1 at voxel 1, 0 at voxel 0.
  octree.voxels[1].p[0] = Imath::half(1.f);
  const float expected[3] = {0.f, 1.f, 0.5f};
  for (int direction = 0; direction < 3; ++direction) {
    tv.options.gradient_direction = direction;
    EXPECT_FLOAT_EQ(tv.getDivergenceP(0), expected[direction]) << direction;
  }
  tv.options.gradient_direction = 3;
  EXPECT_THROW(tv.getGradientU(0), std::runtime_error);
  EXPECT_THROW(tv.getDivergenceP(0), std::runtime_error);
  try {
    tv.getGradientU(0);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Bad gradient direction int provided!");
  }

  // An isolated TGV voxel: zero symmetric gradient and tensor divergence.
  TGVOctree single = isolatedVoxels<TGVOctree>(1);
  AdaptiveRangeImageIntegrationTGV tgv(Eigen::Vector3f::Zero(), single, 1.f);
  single.voxels[0].q[0] = Imath::half(0.3f);
  const std::array<float, 6> E = tgv.getSymmetricGradientV(0, {Eigen::Vector3f(1, 2, 3)});
  for (float e : E) EXPECT_EQ(e, 0.f);
  EXPECT_EQ(tgv.getDivergenceQ(0), Eigen::Vector3f::Zero());
}

}  // namespace
