// Depth samplers, 2-D samplers, depth pyramids and the pyramid file.
#include "nurvo/fusion/DepthPyramid.h"
#include "nurvo/fusion/DepthSampler.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>

namespace {

// A 16 x 12 view with focal length 100 and the principal point at the image centre.
std::shared_ptr<RefView> makeView(float depth = 2.f) {
  Eigen::Matrix3f K;
  K << 100, 0, 8, 0, 100, 6, 0, 0, 1;
  auto view = makeRefView(16, 12, K);
  view->depth.resize(16, 12, true, depth);
  return view;
}

using Sample = std::optional<std::pair<float, float>>;

void expectSample(const Sample& s, float value, float weight, const char* what) {
  ASSERT_TRUE(s.has_value()) << what;
  EXPECT_NEAR(s->first, value, 1e-5f) << what;
  EXPECT_NEAR(s->second, weight, 1e-5f) << what;
}

TEST(DepthSamplerTest, NearestGaussAndProjectionCases) {
  auto view = makeView();
  for (int x = 0; x < 16; ++x) view->depth(3, x) = float(x + 1);
  view->depth(5, 5) = 0.f;
  view->depth(7, 7) = std::numeric_limits<float>::quiet_NaN();
  const DepthSamplerNearestNeighbor nearest(*view);
  expectSample(nearest.sample({-0.4f, 3.f}, 5.f), 1.f, 1.f, "(-0.4, 3) reads pixel (0, 3)");
  expectSample(nearest.sample({2.5f, 3.f}, 0.f), 4.f, 1.f, "halves round away from zero");
  EXPECT_FALSE(nearest.sample({15.5f, 3.f}, 1.f)) << "column rounds to the width";
  EXPECT_FALSE(nearest.sample({5.f, 5.f}, 1.f)) << "depth 0 is no depth";
  const Sample nan = nearest.sample({7.f, 7.f}, 1.f);
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(nan->first)) << "a NaN depth is a depth";

  // A ramp along x: the bilinear sample is exact; the Gaussian one is a weighted mean of a wider
  // window, which differs only where the window is cut unevenly.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) view->depth(y, x) = 1.f + 0.1f * float(x);
  const DepthSamplerGauss gauss(*view);
  expectSample(gauss.sample({4.25f, 6.f}, 0.75f), 1.425f, 1.f, "0.75 samples bilinearly");
  const Sample wide = gauss.sample({4.25f, 6.f}, 0.76f);
  ASSERT_TRUE(wide.has_value());
  EXPECT_NE(wide->first, 1.425f) << "0.76 uses the Gaussian window";
  expectSample(gauss.sample({8.f, 6.f}, 1.f), 1.8f, 1.f, "a symmetric window inside the image");

  // The projection: column width - 1 and points behind the camera are not valid.
  const Eigen::Vector3f onLastColumn((15.f - 8.f) / 100.f * 2.f, 0.f, 2.f);
  EXPECT_FALSE(projectForSampling(*view, onLastColumn, 0.1f).valid);
  EXPECT_FALSE(projectForSampling(*view, Eigen::Vector3f(0, 0, -2.f), 0.1f).valid);
  const SamplingProjection centre = projectForSampling(*view, Eigen::Vector3f(0, 0, 2.f), 0.1f);
  ASSERT_TRUE(centre.valid);
  EXPECT_FLOAT_EQ(centre.x, 8.f);
  EXPECT_NEAR(centre.ratio, 0.1f / (2.f / 100.f), 1e-5f);
  // The range is the depth times the length of the pixel's ray.
  const Sample range = gauss.sampleRangeAt(Eigen::Vector3f(0, 0, 2.f), 0.01f);
  ASSERT_TRUE(range.has_value());
  EXPECT_NEAR(range->first, 1.8f, 1e-5f);

  EXPECT_FLOAT_EQ(pixelRadius(*view, {3.f, 4.f}, 0.f), 0.f);
  EXPECT_NEAR(pixelRadius(*view, {8.f, 6.f}, 2.f), 0.01f, 1e-7f);
  EXPECT_NEAR(pixelRadiusAt(*view, {8, 6}), 0.5f * 1.8f / 100.f, 1e-7f);
  EXPECT_NEAR(surfaceFootprint(*view, {8.f, 6.f}, Eigen::Vector3f(0, 0, -1), 2.f), 0.02f, 1e-7f);
}

TEST(DepthSamplerTest, HalfAngleCodecKnownAnswers) {
  const auto angles = [](const Eigen::Vector3f& n) {
    const std::uint32_t bits = halfAnglesFromNormal(n);
    Imath::half azimuth, elevation;
    azimuth.setBits(std::uint16_t(bits & 0xFFFF));
    elevation.setBits(std::uint16_t(bits >> 16));
    return Eigen::Vector2f(float(azimuth), float(elevation));
  };
  EXPECT_EQ(angles(Eigen::Vector3f(0, 0, 1)), Eigen::Vector2f(0, 0));
  EXPECT_EQ(angles(Eigen::Vector3f(0, -1, 0)), Eigen::Vector2f(0, 90));
  EXPECT_TRUE(normalFromHalfAngles(Imath::half(0.f), Imath::half(90.f)).isApprox(Eigen::Vector3f(0, -1, 0), 1e-6f));
}

// A pyramid of a 64 x 48 map whose levels hold constant depths 1, 2, 3, 4 (built by hand, so the
// blending is visible).
MipMap::DepthPyramid<float> constantLevels(int count) {
  MipMap::DepthPyramid<float> pyramid;
  for (int i = 0; i < count; ++i) {
    PyramidLevel<float> level;
    level.image.resize(64 >> i, 48 >> i, true, float(i + 1));
    level.levelIndex = std::uint8_t(i);
    level.scaleX = float(level.image.Width()) / 64.f;
    level.scaleY = float(level.image.Height()) / 48.f;
    pyramid.push_back(level);
  }
  return pyramid;
}

TEST(DepthSamplerTest, PyramidLevelChoice) {
  auto view = makeView();
  const MipMap::DepthPyramid<float> one = constantLevels(1), four = constantLevels(4);
  const DepthSamplerPyramid single(*view, one), pyramid(*view, four);
  const Eigen::Vector2f p(20.f, 15.f);
  expectSample(single.sample(p, 8.f), 1.f, 1.f, "one level: level 0 for every scale");
  expectSample(pyramid.sample(p, 0.5f), 1.f, 1.f, "0.5 reads level 0");
  expectSample(pyramid.sample(p, 0.75f), 1.5f, 1.f, "0.75 blends levels 0 and 1 with t = 0.5");
  expectSample(pyramid.sample(p, 1.f), 2.f, 1.f, "1 reads level 1");
  expectSample(pyramid.sample(p, 8.f), 4.f, 1.f, "8 reads level 3 alone");

  MipMap::DepthPyramid<float> holed = four;
  holed[1].image.fill(0.f);
  expectSample(DepthSamplerPyramid(*view, holed).sample(p, 0.75f), 1.f, 1.f, "the present level unchanged");
  const MipMap::DepthPyramid<float> empty;
  EXPECT_THROW(DepthSamplerPyramid(*view, empty).sample(p, 1.f), std::runtime_error);
}

TEST(DataSampler2DTest, BilinearAndGaussianCases) {
  mvg::image::Image<float> image(20, 12, true, 0.f);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) image(y, x) = float(1 + x + 20 * y);
  const MipMap::Impl::SamplingProviderImage<float> provider(&image);
  const NeighbourInterpolationSampler<float> bilinear(&provider);
  expectSample(bilinear.sample({3.f, 4.f}, 0.f), image(4, 3), 1.f, "exact pixel");
  image(2, 2) = 0.f;
  expectSample(bilinear.sample({2.5f, 2.5f}, 0.f), (image(3, 2) + image(2, 3) + image(3, 3)) / 3.f, 0.75f,
               "mean of three, weight 0.75");
  image(4, 3) = 0.f;
  EXPECT_FALSE(bilinear.sample({3.f, 4.f}, 0.f)) << "an exact pixel without value";

  const GaussianSampler<float> narrow(&provider, 0.0);
  expectSample(narrow.sample({10.3f, 7.6f}, 0.2f), image(8, 10), 1.f, "sigma 0.2: the single pixel (10, 8)");

  // A border pixel: the kernel hangs over the edge, only in-image cells count.
  mvg::image::Image<float> flat(8, 8, true, 5.f);
  const MipMap::Impl::SamplingProviderImage<float> flatProvider(&flat);
  const GaussianSampler<float> half(&flatProvider, 0.5);
  const Sample border = half.sample({0.f, 0.f}, 1.f);
  ASSERT_TRUE(border.has_value());
  EXPECT_FLOAT_EQ(border->first, 5.f);
  EXPECT_LT(border->second, 0.6f) << "coverage counts the whole kernel";
  flat.block(0, 0, 8, 2).setZero();
  EXPECT_FALSE(half.sample({1.f, 4.f}, 1.f)) << "less than half of the in-image weight is valid";
}

// The Gaussian sample as a plain sum over the provider's virtual interface, one exponential per
// cell around the position itself: the reference for the samplers' faster paths.
Sample directGaussian(const ValueProvider2D<float>& provider, const Eigen::Vector2f& p, float sigma, double ratio) {
  const int cx = int(std::round(p.x())), cy = int(std::round(p.y()));
  const float d = (sigma + sigma) * sigma;
  const auto g = [&](int x, int y) {
    const float dx = float(x) - p.x(), dy = float(y) - p.y();
    return std::exp(-(dx * dx + dy * dy) / d);
  };
  const auto extent = [&](int sx, int sy) {
    int k = 1;
    while (g(cx + sx * k, cy + sy * k) >= 0.05f) ++k;
    return k - 1;
  };
  const int left = extent(-1, 0), right = extent(1, 0), up = extent(0, -1), down = extent(0, 1);
  double all = 0, inGrid = 0, valid = 0, sum = 0;
  for (int x = cx - left; x <= cx + right; ++x)
    for (int y = cy - up; y <= cy + down; ++y) {
      const float v = g(x, y);
      const double w = left + right + up + down == 0 ? 1.0 : v > 0.05f ? v : 0.f;
      all += w;
      if (provider.isInside(x, y)) inGrid += w;
      if (const auto value = provider.value(x, y)) {
        valid += w;
        sum += w * double(*value);
      }
    }
  if (valid == 0 || valid < ratio * inGrid) return std::nullopt;
  return std::make_pair(float(sum / valid), float(valid / all));
}

// The image's values through the virtual interface only.
struct PlainProvider : ValueProvider2D<float> {
  explicit PlainProvider(const mvg::image::Image<float>& image) : inner(&image) {}
  std::optional<float> value(int x, int y) const override { return inner.value(x, y); }
  bool isInside(int x, int y) const override { return inner.isInside(x, y); }
  MipMap::Impl::SamplingProviderImage<float> inner;
};

TEST(DataSampler2DTest, FastPathsEqualTheDirectSumBitForBit) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(0.f, 1.f);
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{64, 48}, std::pair{101, 9}}) {
    mvg::image::Image<float> image(width, height, true, 0.f);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image(y, x) = uniform(random) < 0.2f ? 0.f : 5.f + 10.f * uniform(random);
    image(1, 1) = std::numeric_limits<float>::quiet_NaN();  // a stored NaN counts as a depth
    const MipMap::Impl::SamplingProviderImage<float> grid(&image);
    const PlainProvider plain(image);
    for (int k = 0; k < 300; ++k) {
      const Eigen::Vector2f p(-3.f + (float(width) + 6.f) * uniform(random), -3.f + (float(height) + 6.f) * uniform(random));
      const float sigma = k % 7 == 0 ? 0.1f : 0.3f + 6.f * uniform(random);
      for (const double ratio : {0.0, 0.5}) {
        const Sample expected = directGaussian(plain, p, sigma, ratio);
        for (const ValueProvider2D<float>* provider : {static_cast<const ValueProvider2D<float>*>(&grid),
                                                       static_cast<const ValueProvider2D<float>*>(&plain)}) {
          const Sample got = GaussianSampler<float>(provider, ratio).sample(p, sigma);
          ASSERT_EQ(got.has_value(), expected.has_value()) << p.transpose() << " sigma " << sigma;
          if (!got) continue;
          EXPECT_EQ(std::memcmp(&got->first, &expected->first, sizeof(float)), 0) << p.transpose();
          EXPECT_EQ(got->second, expected->second) << p.transpose();
        }
      }
    }
    // Resampling reuses kernels between pixels: every level equals the sum at each pixel.
    for (const float factor : {2.f, 4.f, 8.f}) {
      const mvg::image::Image<float> reduced = MipMap::Impl::resample(image, factor);
      const float sx = float(width) / float(reduced.Width()), sy = float(height) / float(reduced.Height());
      for (int y = 0; y < reduced.Height(); ++y)
        for (int x = 0; x < reduced.Width(); ++x) {
          const Eigen::Vector2f p((float(x) + 0.5f) * sx - 0.5f, (float(y) + 0.5f) * sy - 0.5f);
          const Sample s = directGaussian(plain, p, factor * 0.5f, 0.5);
          const float expected = s ? s->first : 0.f;
          ASSERT_EQ(std::memcmp(&reduced(y, x), &expected, sizeof(float)), 0)
              << width << " x " << height << " by " << factor << " at " << x << ", " << y;
        }
    }
  }
}

TEST(DepthPyramidTest, BuildResampleAndFile) {
  EXPECT_THROW(MipMap::DepthPyramid<float>(mvg::image::Image<float>(4, 4), 0), std::runtime_error);

  // 5 pixels by factor 2: 3 pixels, scale 0.6. 3 pixels by factor 4: 1 pixel, sampled at x = 1.
  const mvg::image::Image<float> five(5, 1, true, 2.f);
  const mvg::image::Image<float> reduced = MipMap::Impl::resample(five, 2.f);
  EXPECT_EQ(reduced.Width(), 3);
  const MipMap::DepthPyramid<float> two(five, 2);
  EXPECT_FLOAT_EQ(two[1].scaleX, 0.6f);
  EXPECT_EQ(two[1].levelIndex, 1);
  mvg::image::Image<float> three(3, 1, true, 0.f);
  three(0, 0) = 1.f;
  three(0, 1) = 4.f;
  three(0, 2) = 1.f;
  const mvg::image::Image<float> one = MipMap::Impl::resample(three, 4.f);
  ASSERT_EQ(one.Width(), 1);
  EXPECT_GT(one(0, 0), 2.f) << "the centre pixel x = 1 dominates";

  // Hole rims: a pixel whose window is mostly empty becomes 0.
  mvg::image::Image<float> holed(16, 16, true, 3.f);
  holed.block(0, 0, 16, 10).setZero();
  const mvg::image::Image<float> rim = MipMap::Impl::resample(holed, 2.f);
  EXPECT_EQ(rim(2, 4), 0.f);
  EXPECT_FLOAT_EQ(rim(2, 7), 3.f);

  // The pyramid's levels keep their own provider and sampler after copies and moves.
  mvg::image::Image<float> depth(32, 24, true, 0.f);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) depth(y, x) = (x + y) % 7 ? 1.f + 0.01f * float(x * y) : 0.f;
  const MipMap::DepthPyramid<float> built(depth, 4);
  const MipMap::DepthPyramid<float> copy = built;
  for (const PyramidLevel<float>& level : copy) {
    EXPECT_EQ(level.provider.image, &level.image);
    EXPECT_EQ(level.sampler.provider, &level.provider);
  }

  korvenda::test::TempDir dir;
  const std::string path = dir.filePath("0_view_pyramid.bin").toStdString();
  writeDepthPyramid(path, built);
  const auto read = readDepthPyramid(path);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), built.size());
  for (std::size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ((*read)[i].levelIndex, built[i].levelIndex);
    EXPECT_EQ((*read)[i].scaleX, built[i].scaleX);
    EXPECT_EQ((*read)[i].scaleY, built[i].scaleY);
    EXPECT_TRUE((*read)[i].image == built[i].image) << "level " << i;
    EXPECT_EQ((*read)[i].sampler.provider, &(*read)[i].provider);
  }

  // Count 0 is an empty pyramid; a truncated file or one with impossible sizes is refused.
  const std::string zero = dir.filePath("zero.bin").toStdString();
  std::ofstream(zero, std::ios::binary).put('\0');
  ASSERT_TRUE(readDepthPyramid(zero));
  EXPECT_TRUE(readDepthPyramid(zero)->empty());
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string truncated = dir.filePath("truncated.bin").toStdString();
  std::ofstream(truncated, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() - 1));
  EXPECT_FALSE(readDepthPyramid(truncated));
  const auto rebuilt = readOrBuildDepthPyramid(truncated, depth, 4);
  ASSERT_EQ(rebuilt->size(), 4u);
  EXPECT_TRUE((*rebuilt)[3].image == built[3].image) << "a truncated file is built again";
  const auto reused = readOrBuildDepthPyramid(path, mvg::image::Image<float>(2, 2, true, 1.f), 1);
  EXPECT_EQ(reused->size(), 4u) << "a sound file is read";
  std::string huge = bytes;
  huge[2] = '\x7f';
  huge[5] = '\x7f';
  const std::string damaged = dir.filePath("damaged.bin").toStdString();
  std::ofstream(damaged, std::ios::binary).write(huge.data(), std::streamsize(huge.size()));
  EXPECT_FALSE(readDepthPyramid(damaged));
  EXPECT_FALSE(readDepthPyramid(dir.filePath("missing.bin").toStdString()));
}

}  // namespace
