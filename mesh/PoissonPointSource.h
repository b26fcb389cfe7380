#pragma once

#include "mesh/PoissonInterfaces.h"
#include "model/PointFilters.h"

#include <cstddef>
#include <iterator>

namespace poisson {

// One point of a cloud seen through an iterator over PointXYZRGBL records:
// local coordinates, colour bytes as floats 0 to 255, the stored normal and
// the value field, all unchanged.
template <typename Iterator>
class PointWrapper : public ReadPointInterface
{
public:
    PointWrapper() = default;
    explicit PointWrapper(Iterator it) : mIterator(it) {}

    void position(float &x, float &y, float &z) override
    {
        x = mIterator->x;
        y = mIterator->y;
        z = mIterator->z;
    }
    void color(float &red, float &green, float &blue) override
    {
        red = float(mIterator->red);
        green = float(mIterator->green);
        blue = float(mIterator->blue);
    }
    void normal(float &x, float &y, float &z) override
    {
        x = mIterator->normalX;
        y = mIterator->normalY;
        z = mIterator->normalZ;
    }
    void value(float &value) override { value = mIterator->scale; }

    Iterator &iterator() { return mIterator; }

private:
    Iterator mIterator{};
};

// The accepted live points of a filtered view of a cloud as a point source,
// in storage order. Size and has-normals flag are snapshots taken at
// construction, and the cursor points into the cloud's storage: the view
// and the cloud must outlive the wrapper and stay unchanged meanwhile.
// Always reports colours.
template <typename Container>
class PointCloudWrapper : public PointCloudInterface
{
public:
    using Iterator = typename Container::iterator;

    explicit PointCloudWrapper(const Container &container, bool hasNormals)
        : mContainer(&container)
        , mSize(std::size_t(std::distance(container.begin(), container.end())))
        , mHasNormals(hasNormals)
        , mCursor(container.begin())
    {
    }

    void reset() override
    {
        mCursor = PointWrapper<Iterator>(mContainer->begin());
        mFresh = true;
    }
    bool hasNext() override
    {
        const Iterator end = mContainer->end();
        if (mFresh)
            return mCursor.iterator() != end;
        if (mCursor.iterator() == end)
            return false;
        Iterator following = mCursor.iterator();
        return ++following != end;
    }
    ReadPointInterface *next() override
    {
        if (mFresh)
            mFresh = false;
        else
            ++mCursor.iterator();
        return &mCursor;
    }
    std::size_t size() override { return mSize; }
    bool hasNormals() override { return mHasNormals; }
    bool hasColors() override { return true; }

private:
    const Container *mContainer;
    std::size_t mSize;
    bool mHasNormals;
    PointWrapper<Iterator> mCursor;
    bool mFresh = true;
};

// The class-filtered view of a project cloud and its point source.
using CloudView = filtered_container<const HolmvarenPointCloud, PointClassPredicate>;
using CloudPointSource = PointCloudWrapper<CloudView>;

} // namespace poisson
