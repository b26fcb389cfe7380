// oneTBB before Qt: TBB declares members named emit.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "mesh/CloudColorizer.h"

#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "mesh/MeshVertexColorAccumulator.h"
#include "mesh/ViewColorSampling.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"

#include <cmath>
#include <stdexcept>

CloudColorizer::CloudColorizer(HolmvarenPointCloud *cloud, HolmvarenImageSet *imageSet)
    : mCloud(cloud), mImageSet(imageSet)
{
}

void CloudColorizer::run(Approximator::Proxy &proxy)
{
    if (!mCloud || !mImageSet)
        throw std::runtime_error("CloudColorizer error - missing cloud or image set");
    const std::shared_ptr<Bundle> bundle = mImageSet->sharedBundle();
    const Origin origin = mCloud->origin();
    const std::size_t n = mCloud->size();
    std::vector<MeshVertexColorAccumulator> accumulators(n);
    const std::vector<std::uint64_t> viewIds = colorizableViewIds(*mImageSet, *bundle);
    const std::shared_ptr<Approximator::Stepper> stepper = proxy.asStepper(viewIds.size());

    streamViewSamplers(*mImageSet, *bundle, viewIds, stepper.get(), [&](const ViewColorSampler &sampler) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t> &range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const PointXYZRGBL &p = mCloud->point(i);
                const Eigen::Vector3d world(origin.x + double(p.x), origin.y + double(p.y), origin.z + double(p.z));
                float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                if (sampler.contribute(world, sums)) {
                    accumulators[i].red += sums[0];
                    accumulators[i].green += sums[1];
                    accumulators[i].blue += sums[2];
                    accumulators[i].weight += sums[3];
                }
            }
        });
        stepper->step(1);
    });
    stepper->checkPoint();

    const auto toByte = [](float value) -> std::uint8_t {
        const float rounded = std::roundf(value);
        return rounded < 255.0f ? std::uint8_t(rounded) : std::uint8_t(255);
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t> &range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const MeshVertexColorAccumulator &a = accumulators[i];
            if (!(a.weight > 0.0f))
                continue;
            const float r = 1.0f / a.weight;
            PointXYZRGBL &p = mCloud->point(i);
            p.red = toByte(r * a.red);
            p.green = toByte(r * a.green);
            p.blue = toByte(r * a.blue);
        }
    });
    mCloud->cloudModelChanged(HolmvarenCloud::ChangeColors);
}
