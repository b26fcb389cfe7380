#include "mesh/PoissonInputStream.h"

namespace poisson {

WrappedStreamWithData::WrappedStreamWithData(PointCloudInterface *source, bool withColors)
    : mSource(source)
    , mWithColors(withColors)
{
}

WrappedStreamWithData::~WrappedStreamWithData()
{
    delete mSource;
}

void WrappedStreamWithData::reset()
{
    if (mSource)
        mSource->reset();
}

bool WrappedStreamWithData::nextPoint(StreamPoint &point)
{
    if (!mSource || !mSource->hasNext())
        return false;
    mSource->next()->position(point[0], point[1], point[2]);
    return true;
}

bool WrappedStreamWithData::nextPoint(StreamPoint &point, PointStreamData &data)
{
    if (!mSource || !mSource->hasNext())
        return false;
    ReadPointInterface *p = mSource->next();
    p->normal(data.normal[0], data.normal[1], data.normal[2]);
    if (mWithColors)
        p->color(data.color[0], data.color[1], data.color[2]);
    p->position(point[0], point[1], point[2]);
    return true;
}

int WrappedStreamWithData::nextPoints(StreamPoint *points, int count)
{
    int read = 0;
    while (read < count && nextPoint(points[read]))
        ++read;
    return read;
}

int WrappedStreamWithData::nextPoints(StreamPoint *points, PointStreamData *data, int count)
{
    int read = 0;
    while (read < count && nextPoint(points[read], data[read]))
        ++read;
    return read;
}

} // namespace poisson
