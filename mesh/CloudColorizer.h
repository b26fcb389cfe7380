#pragma once

class HolmvarenImageSet;
class HolmvarenPointCloud;

namespace Approximator {
class Proxy;
}

// Colours every point of a cloud from the aligned photographs of an image
// set: each enabled, oriented view adds the colour of the point's nearest
// pixel weighted by the reciprocal of its distance from the principal point;
// there is no occlusion test. Points that no view sees keep their colour.
// Only JPEG photographs contribute. Neither object is owned.
class CloudColorizer
{
public:
    CloudColorizer(HolmvarenPointCloud *cloud, HolmvarenImageSet *imageSet);

    // Reports a stepper of one unit per view on proxy (stepped by each view
    // that decodes), then rewrites the colours and emits cloudModelChanged
    // with ChangeColors once. Throws for a missing cloud or image set and
    // when stopped; a throw leaves every colour as it was.
    void run(Approximator::Proxy &proxy);

private:
    HolmvarenPointCloud *mCloud;
    HolmvarenImageSet *mImageSet;
};
