#pragma once

#include "mesh/PoissonInterfaces.h"

#include <array>

namespace poisson {

// The per-point data of the input stream: the normal and, in the colour
// variant, the colour (red, green, blue on the 0 to 255 scale).
struct PointStreamData
{
    std::array<float, 3> normal{};
    std::array<float, 3> color{};
};

using StreamPoint = std::array<float, 3>;

// The reconstruction's input stream over a point source, which it owns and
// deletes with itself. Values pass through unchanged; the driver filters.
class WrappedStreamWithData
{
public:
    // source may be null (a stream that delivers nothing); withColors picks
    // the colour variant.
    WrappedStreamWithData(PointCloudInterface *source, bool withColors);
    ~WrappedStreamWithData();
    WrappedStreamWithData(const WrappedStreamWithData &) = delete;
    WrappedStreamWithData &operator=(const WrappedStreamWithData &) = delete;

    bool withColors() const { return mWithColors; }

    void reset();
    // False, leaving point unchanged, once the source is exhausted.
    bool nextPoint(StreamPoint &point);
    // The same with the normal and, in the colour variant, the colour.
    bool nextPoint(StreamPoint &point, PointStreamData &data);
    // Fills the arrays element by element; returns how many were read
    // before the first failure (at most count). Later elements stay.
    int nextPoints(StreamPoint *points, int count);
    int nextPoints(StreamPoint *points, PointStreamData *data, int count);

private:
    PointCloudInterface *mSource;
    bool mWithColors;
};

} // namespace poisson
