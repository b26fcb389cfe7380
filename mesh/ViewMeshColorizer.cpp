// oneTBB before Qt: TBB declares members named emit.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "mesh/ViewMeshColorizer.h"

#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "mesh/RayIntersectionWithOrigin.h"
#include "mesh/ViewColorSampling.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMesh.h"

#include <stdexcept>

struct ViewMeshColorizer::Private
{
    HolmvarenImageSet *imageSet = nullptr;
};

ViewMeshColorizer::ViewMeshColorizer(HolmvarenMesh *mesh, HolmvarenImageSet *imageSet)
    : MeshColorizer(mesh), d(std::make_unique<Private>())
{
    d->imageSet = imageSet;
}

ViewMeshColorizer::~ViewMeshColorizer() = default;

HolmvarenImageSet *ViewMeshColorizer::imageSet() const
{
    return d->imageSet;
}

void ViewMeshColorizer::setImageSet(HolmvarenImageSet *imageSet)
{
    d->imageSet = imageSet;
}

void ViewMeshColorizer::accumulateImpl(std::vector<MeshVertexColorAccumulator> &accumulators,
                                       Approximator::Proxy *proxy) const
{
    HolmvarenMesh *target = mesh();
    if (!target || !d->imageSet)
        throw std::runtime_error("ViewMeshColorizer error - missing mesh or image set");
    const std::shared_ptr<Bundle> bundle = d->imageSet->sharedBundle();
    const Origin origin = target->origin();
    const auto intersector = std::make_shared<RayIntersectionWithOrigin>(*target);
    const std::vector<std::uint64_t> viewIds = colorizableViewIds(*d->imageSet, *bundle);
    const std::shared_ptr<Approximator::Stepper> stepper = proxy ? proxy->asStepper(viewIds.size()) : nullptr;
    constexpr double MinRayDistance = 0.01;

    streamViewSamplers(*d->imageSet, *bundle, viewIds, stepper.get(), [&](const ViewColorSampler &sampler) {
        const Eigen::Vector3d centre = sampler.pose().center();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, target->size(), 1),
                          [&](const tbb::blocked_range<std::size_t> &range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                  const PointXYZRGBL &p = target->point(i);
                                  const Eigen::Vector3d world(origin.x + double(p.x), origin.y + double(p.y),
                                                              origin.z + double(p.z));
                                  float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                                  if (!sampler.contribute(world, sums))
                                      continue;
                                  // Hidden when the mesh lies between the vertex and the camera.
                                  const Eigen::Vector3d toCamera = centre - world;
                                  const double length = toCamera.norm();
                                  const Eigen::Vector3d direction = length > 0.0 ? Eigen::Vector3d(toCamera / length)
                                                                                 : toCamera;
                                  if (intersector->intersect(world, direction, nullptr, MinRayDistance,
                                                             length - MinRayDistance))
                                      continue;
                                  accumulators[i].red += sums[0];
                                  accumulators[i].green += sums[1];
                                  accumulators[i].blue += sums[2];
                                  accumulators[i].weight += sums[3];
                              }
                          });
        if (stepper)
            stepper->step(1);
    });
}
