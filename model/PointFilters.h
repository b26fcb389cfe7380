#pragma once

#include "model/HolmvarenPointCloud.h"
#include "model/Origin.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <set>
#include <utility>

#include <Eigen/Core>

// A choice of point classes carried by the options of processing steps.
struct PointClassSelection
{
    // Without it every class takes part.
    bool enabled = false;
    std::set<HolmvarenPointCloud::Code> codes;
};

// Accepts a point by its class code; a snapshot of the classes when built.
struct PointClassPredicate
{
    // A disabled predicate accepts every point.
    bool enabled = false;
    std::array<bool, 256> allowed{};

    // Allows the selected codes, or all 256 when the selection is disabled.
    static PointClassPredicate fromSelection(const PointClassSelection &selection);
    // Allows exactly the visible classes of the cloud's map.
    static PointClassPredicate fromVisibleClasses(const HolmvarenPointCloud &cloud);

    bool operator()(const PointXYZRGBL &point) const { return !enabled || allowed[point.code()]; }
};

// The class predicate over one cloud, testing stored points by index.
class PointClassIndexPredicate
{
public:
    PointClassIndexPredicate(const HolmvarenPointCloud &cloud, const PointClassSelection &selection);

    bool operator()(std::size_t index) const { return mPredicate(mCloud.point(index)); }

private:
    const HolmvarenPointCloud &mCloud;
    PointClassPredicate mPredicate;
};

// Accepts a point whose selection flag equals the stored state.
struct PointSelectionPredicate
{
    bool selected = true;

    PointSelectionPredicate() = default;
    explicit PointSelectionPredicate(bool selectedState)
        : selected(selectedState)
    {
    }
    void setSelected(bool selectedState) { selected = selectedState; }

    bool operator()(const PointXYZRGBL &point) const { return point.isSelected() == selected; }
};

// Accepts a point whose box coordinates lie in [0, 1) on all three axes: the
// world position (local plus origin, 1) times the matrix, divided by the
// fourth component.
struct PointBoxPredicate
{
    Origin origin;
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();

    PointBoxPredicate(const Origin &cloudOrigin, const Eigen::Matrix4d &boxFromWorld)
        : origin(cloudOrigin)
        , matrix(boxFromWorld)
    {
    }

    bool operator()(const PointXYZRGBL &point) const;
};

// A forward range over the live points of a cloud that yields only the points
// the predicate accepts. Cloud may be const; the cloud must outlive the range.
template <typename Cloud, typename Predicate>
class filtered_container
{
public:
    using PointPointer = decltype(std::declval<Cloud &>().pointsBegin());
    using value_type = PointXYZRGBL;

    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PointXYZRGBL;
        using difference_type = std::ptrdiff_t;
        using pointer = PointPointer;
        using reference = decltype(*std::declval<PointPointer>());

        iterator() = default;
        iterator(PointPointer current, PointPointer end, const Predicate *predicate)
            : mCurrent(current)
            , mEnd(end)
            , mPredicate(predicate)
        {
            skipRejected();
        }

        reference operator*() const { return *mCurrent; }
        pointer operator->() const { return mCurrent; }
        iterator &operator++()
        {
            ++mCurrent;
            skipRejected();
            return *this;
        }
        iterator operator++(int)
        {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator &a, const iterator &b) { return a.mCurrent == b.mCurrent; }
        friend bool operator!=(const iterator &a, const iterator &b) { return a.mCurrent != b.mCurrent; }

        // Index of the current point in the cloud's storage.
        std::size_t index(PointPointer begin) const { return std::size_t(mCurrent - begin); }

    private:
        void skipRejected()
        {
            while (mCurrent != mEnd && !(*mPredicate)(*mCurrent))
                ++mCurrent;
        }

        PointPointer mCurrent = nullptr;
        PointPointer mEnd = nullptr;
        const Predicate *mPredicate = nullptr;
    };

    filtered_container(Cloud &cloud, Predicate predicate)
        : mCloud(cloud)
        , mPredicate(std::move(predicate))
    {
    }

    iterator begin() const { return iterator(mCloud.pointsBegin(), mCloud.pointsEnd(), &mPredicate); }
    iterator end() const { return iterator(mCloud.pointsEnd(), mCloud.pointsEnd(), &mPredicate); }

private:
    Cloud &mCloud;
    Predicate mPredicate;
};

template <typename Cloud, typename Predicate>
filtered_container(Cloud &, Predicate) -> filtered_container<Cloud, Predicate>;
