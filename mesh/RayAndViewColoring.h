#pragma once

#include <vector>

class HolmvarenImageSet;
class HolmvarenMesh;
class RayInputSource;

namespace Approximator {
class Proxy;
}

// Colours the mesh from its laser rays, its aligned photographs or both:
// where both see a vertex, the ray mean counts ray_color_weight times the
// image mean. With interpolate, uncoloured vertices take their neighbours'
// colours; the rest become black. Throws std::invalid_argument without any
// source or with a negative weight; the colours are written only at the end.
void colorizeMeshFromRaysAndViews(HolmvarenMesh *mesh, HolmvarenImageSet *imageSet,
                                  const std::vector<RayInputSource *> &raySources, bool interpolate,
                                  Approximator::Proxy *proxy, float ray_color_weight);
