#pragma once

#include <QDir>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Bundle;

namespace Approximator {
class Proxy;
}

// Gives every tie point of a bundle the colour of its pixel in one observing
// image. A greedy cover picks for each tie point one view, so few images are
// read; the chosen images stream through a bounded oneTBB flow graph (read
// serially, decoded in parallel, at most 2 x the arena's concurrency in
// flight) and the sampled colours are written into the bundle.
class BundleLandmarkColorizer
{
public:
    using Color = std::array<std::uint8_t, 3>;

    // proxy is not owned and must outlive every start. Relative image paths
    // of the bundle are taken against imageFolder (the image set's folder).
    BundleLandmarkColorizer(Approximator::Proxy &proxy, const QDir &imageFolder);

    // Colours the bundle's tie points in place, reporting on the proxy (a
    // stepper of one unit per tie point). True when no chosen image failed to
    // be read (also when there is nothing to colour); an image that is not a
    // JPEG or does not decode colours nothing and is no failure. Throws the
    // translated "stopped" when the run is stopped (colours written so far
    // stay). The bundle's views and tie points must not change meanwhile.
    bool start(Bundle &bundle);

    // The greedy cover: for each tie point with observations, one observing
    // view, chosen view by view (most uncovered tie points first, the
    // smaller view id on ties).
    static std::unordered_map<std::uint64_t, std::uint64_t> assignViews(const Bundle &bundle);
    // The colour of the sample nearest (x, y) in decoded 8-bit pixels of width
    // x height x components; false when (x, y) is not finite or falls outside.
    static bool samplePixel(const std::vector<unsigned char> &samples, int width, int height, int components,
                            double x, double y, Color &color);

private:
    Approximator::Proxy &mProxy;
    QDir mImageFolder;
};
