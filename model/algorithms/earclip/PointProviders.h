#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace algorithms::earclip {

// One 2-D point of a section (x, y).
using SectionPoint = std::array<float, 2>;
// Section 0 is the outer ring; further sections are holes or, with one point, interior
// points. A ring may or may not repeat its first point at its end. A point's index is its
// position in the concatenation of all sections.
using SectionList = std::vector<std::vector<SectionPoint>>;
// An undirected edge between two point indices.
using Edge = std::array<std::size_t, 2>;

// Read-only access to n points in the plane. Implementations override the operations once;
// every derived interface inherits this base virtually.
template<typename T>
class PointProvider2DInterface
{
public:
    virtual ~PointProvider2DInterface() = default;
    virtual std::size_t pointCount() const = 0;
    // i < pointCount()
    virtual T x(std::size_t i) const = 0;
    virtual T y(std::size_t i) const = 0;
};

template<typename T>
class PointProvider3DInterface : public virtual PointProvider2DInterface<T>
{
public:
    virtual T z(std::size_t i) const = 0;
};

// Points with undirected edges between them; the implementer fills `edges`.
template<typename T>
class PointEdgeProvider2DInterface : public virtual PointProvider2DInterface<T>
{
public:
    std::vector<Edge> edges;
};

template<typename T>
class PointEdgeProvider3DInterface : public virtual PointEdgeProvider2DInterface<T>,
                                     public virtual PointProvider3DInterface<T>
{
};

// Points cut into sections: section k covers the indices from sectionEnds[k - 1] (0 for
// k = 0) up to, not including, sectionEnds[k].
template<typename T>
class PointSectionProvider2DInterface : public virtual PointProvider2DInterface<T>
{
public:
    std::vector<std::size_t> sectionEnds;

    std::size_t pointCount() const override { return sectionEnds.empty() ? 0 : sectionEnds.back(); }
};

template<typename T>
class PointSectionProvider3DInterface : public virtual PointSectionProvider2DInterface<T>,
                                        public virtual PointProvider3DInterface<T>
{
};

// A section provider over a section list it does not own; the list must outlive it, and
// `sectionEnds` reflect the list as it was when the provider was made.
template<typename C>
class PointSectionProvider2DGeneric : public virtual PointSectionProvider2DInterface<float>
{
public:
    explicit PointSectionProvider2DGeneric(const C *container) { reset(container); }
    PointSectionProvider2DGeneric(const PointSectionProvider2DGeneric &) = default;
    PointSectionProvider2DGeneric &operator=(const PointSectionProvider2DGeneric &) = delete;

    float x(std::size_t i) const override { return point(i)[0]; }
    float y(std::size_t i) const override { return point(i)[1]; }

protected:
    PointSectionProvider2DGeneric() = default;

    // Points the provider at a container and recomputes the section ends; lets a derived
    // class fill a container it owns first.
    void reset(const C *container)
    {
        mContainer = container;
        this->sectionEnds.clear();
        std::size_t end = 0;
        for (const auto &section : *container) {
            end += section.size();
            this->sectionEnds.push_back(end);
        }
    }

private:
    const SectionPoint &point(std::size_t i) const
    {
        const std::vector<std::size_t> &ends = this->sectionEnds;
        if (ends.empty() || i >= ends.back())
            throw std::runtime_error("Bad index for point provider.");
        const std::size_t section = std::size_t(std::upper_bound(ends.begin(), ends.end(), i) - ends.begin());
        const std::size_t begin = section == 0 ? 0 : ends[section - 1];
        return (*mContainer)[section][i - begin];
    }

    const C *mContainer = nullptr;
};

} // namespace algorithms::earclip
