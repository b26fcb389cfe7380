// Pixel mapping and resampling of the image transformer for a 12-megapixel
// distorted camera into a pinhole one.
#include "camera/ImageTransformer.h"

#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/Pose.h"
#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Cameras
{
    Cameras()
        : distorted(kWidth, kHeight, nullptr, 3000.0, 1999.5, 1499.5, -0.1, 0.02, -0.003, 0.0005, -0.0004)
        , pinhole(kWidth, kHeight, nullptr, 3000.0, 1999.5, 1499.5)
    {
        distorted.updateIntrinsic();
        pinhole.updateIntrinsic();
    }
    PinholeBrownT2 distorted;
    Pinhole pinhole;
};

void BM_PixelMapping(benchmark::State &state)
{
    Cameras cameras;
    for (auto _ : state) {
        ImageTransformer transformer(cameras.distorted, cameras.pinhole);
        benchmark::DoNotOptimize(transformer.mapping(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PixelMapping)->Unit(benchmark::kMillisecond);

void BM_Transform(benchmark::State &state)
{
    Cameras cameras;
    const ImageTransformer transformer(cameras.distorted, cameras.pinhole);
    mvg::image::Image<mvg::image::RGBColor> image(kWidth, kHeight, true, mvg::image::RGBColor(90, 120, 150));
    const bool antiAliasing = state.range(0) != 0;
    for (auto _ : state) {
        auto result = transformer.transform(image, Pose(), Pose(), nullptr, antiAliasing);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Transform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
