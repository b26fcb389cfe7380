#include "mesh/RayAndViewColoring.h"

#include "core/Approximator.h"
#include "mesh/MeshColorUtils.h"
#include "mesh/RayMeshColorizer.h"
#include "mesh/ViewMeshColorizer.h"

#include <stdexcept>

void colorizeMeshFromRaysAndViews(HolmvarenMesh *mesh, HolmvarenImageSet *imageSet,
                                  const std::vector<RayInputSource *> &raySources, bool interpolate,
                                  Approximator::Proxy *proxy, float ray_color_weight)
{
    if (!imageSet && raySources.empty())
        throw std::invalid_argument("colorizeMeshFromRaysAndViews: no color source provided");
    if (ray_color_weight < 0.0f)
        throw std::invalid_argument("colorizeMeshFromRaysAndViews: ray_color_weight must be non-negative");

    // A proxy turns into one node only: with both sources each gets a phase of its own.
    const bool both = imageSet && !raySources.empty();
    const std::shared_ptr<Approximator::Main> phases = both && proxy ? proxy->asMain(2) : nullptr;
    Approximator::Proxy *rayProxy = phases ? &phases->proxy(0) : proxy;
    Approximator::Proxy *viewProxy = phases ? &phases->proxy(1) : proxy;

    std::vector<MeshVertexColorAccumulator> rays, views;
    if (!raySources.empty()) {
        RayMeshColorizer colorizer(mesh);
        for (RayInputSource *source : raySources)
            colorizer.addRaySource(source);
        colorizer.accumulate(rays, rayProxy);
    }
    if (imageSet) {
        ViewMeshColorizer colorizer(mesh, imageSet);
        colorizer.accumulate(views, viewProxy);
    }
    std::vector<MeshVertexColorAccumulator> &result = raySources.empty() ? views : rays;
    if (both)
        MeshColorUtils::blendModalityContributions(rays, views, ray_color_weight);
    if (interpolate)
        MeshColorUtils::interpolateUncoloredVertices(*mesh, result, 500, 0.1f);
    MeshColorUtils::finalizeColors(*mesh, result, 0);
}
