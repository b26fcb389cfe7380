#include "model/algorithms/earclip/PointProviderMappedFrom3D.h"

#include "model/algorithms/earclip/RingBuilder.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>

namespace algorithms::earclip {

namespace {

template<typename T>
Eigen::Matrix3Xd readPoints(const PointProvider3DInterface<T> &provider)
{
    const std::size_t n = provider.pointCount();
    Eigen::Matrix3Xd points(3, Eigen::Index(n));
    for (std::size_t i = 0; i < n; ++i)
        points.col(Eigen::Index(i)) << double(provider.x(i)), double(provider.y(i)), double(provider.z(i));
    return points;
}

// Plane through the points: exact through three, least spread for more.
Eigen::Hyperplane<double, 3> fitPlane(const Eigen::Matrix3Xd &points)
{
    if (points.cols() == 3)
        return Eigen::Hyperplane<double, 3>::Through(points.col(0), points.col(1), points.col(2));
    const Eigen::Vector3d centre = points.rowwise().mean();
    const Eigen::Matrix3Xd centred = points.colwise() - centre;
    const Eigen::Matrix3d scatter = centred * centred.transpose();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    Eigen::Vector3d normal = solver.eigenvectors().col(1).cross(solver.eigenvectors().col(2));
    if (normal.squaredNorm() > 0)
        normal /= normal.norm();
    return Eigen::Hyperplane<double, 3>(normal, -normal.dot(centre));
}

// 2-D coordinates in the plane's left-handed frame (w, u, N) around the first point.
std::vector<SectionPoint> mapToPlane(const Eigen::Matrix3Xd &points)
{
    const Eigen::Hyperplane<double, 3> plane = fitPlane(points);
    const Eigen::Vector3d n = plane.normal();
    const Eigen::Vector3d p0 = points.col(0);
    const Eigen::Vector3d origin = p0 - n * (n.dot(p0) + plane.offset());
    Eigen::Index k = 0;
    for (Eigen::Index i = 1; i < 3; ++i) {
        if (std::abs(n[i]) > std::abs(n[k]))
            k = i;
    }
    Eigen::Vector3d u;
    if (k == 0)
        u << n.y(), -n.x(), 0;
    else if (k == 1)
        u << 0, n.z(), -n.y();
    else
        u << -n.z(), 0, n.x();
    const Eigen::Vector3d w = n.cross(u);
    Eigen::Matrix3d basis;
    basis << w, u, n;
    const Eigen::Matrix3d inverse = basis.inverse();
    std::vector<SectionPoint> mapped;
    mapped.reserve(std::size_t(points.cols()));
    for (Eigen::Index i = 0; i < points.cols(); ++i) {
        const Eigen::Vector3d c = inverse * (points.col(i) - origin);
        mapped.push_back({float(c[0]), float(c[1])});
    }
    return mapped;
}

template<typename T>
TriangulationResult triangulateMapped(const PointProviderMappedFrom3D<T> &mapped)
{
    TriangulationResult result = triangulate(mapped.sections());
    const std::vector<std::size_t> &map = mapped.indexMap();
    if (result.status == TriangulationStatus::Ok && !map.empty()) {
        for (auto &triangle : result.triangles) {
            for (std::size_t &corner : triangle)
                corner = map[corner];
        }
    }
    return result;
}

} // namespace

template<typename T>
PointProviderMappedFrom3D<T>::PointProviderMappedFrom3D(const PointSectionProvider3DInterface<T> &provider)
    : mSections(1)
{
    const std::size_t n = provider.pointCount();
    if (n >= 3) {
        const std::vector<SectionPoint> mapped = mapToPlane(readPoints(provider));
        mSections.clear();
        std::size_t begin = 0;
        for (std::size_t end : provider.sectionEnds) {
            mSections.emplace_back(mapped.begin() + std::ptrdiff_t(begin), mapped.begin() + std::ptrdiff_t(end));
            begin = end;
        }
    }
    this->reset(&mSections);
}

template<typename T>
PointProviderMappedFrom3D<T>::PointProviderMappedFrom3D(const PointEdgeProvider3DInterface<T> &provider)
    : mSections(1)
{
    const std::size_t n = provider.pointCount();
    if (n >= 3) {
        std::vector<SectionPoint> points = mapToPlane(readPoints(provider));
        std::vector<std::size_t> indexTable(n);
        for (std::size_t i = 0; i < n; ++i)
            indexTable[i] = i;
        const std::vector<Ring> rings = buildRings(points, provider.edges, indexTable);
        mSections.clear();
        for (const Ring &ring : rings) {
            std::vector<SectionPoint> section;
            section.reserve(ring.size());
            for (std::size_t v : ring) {
                section.push_back(points[v]);
                mIndexMap.push_back(indexTable[v]);
            }
            mSections.push_back(std::move(section));
        }
    }
    this->reset(&mSections);
}

template class PointProviderMappedFrom3D<float>;
template class PointProviderMappedFrom3D<double>;

TriangulationResult triangulate(const PointProviderMappedFrom3D<float> &mapped)
{
    return triangulateMapped(mapped);
}

TriangulationResult triangulate(const PointProviderMappedFrom3D<double> &mapped)
{
    return triangulateMapped(mapped);
}

TriangulationResult triangulate(const PointSectionProvider3DInterface<float> &provider)
{
    return triangulateMapped(PointProviderMappedFrom3D<float>(provider));
}

TriangulationResult triangulate(const PointSectionProvider3DInterface<double> &provider)
{
    return triangulateMapped(PointProviderMappedFrom3D<double>(provider));
}

TriangulationResult triangulate(const PointEdgeProvider3DInterface<float> &provider)
{
    return triangulateMapped(PointProviderMappedFrom3D<float>(provider));
}

TriangulationResult triangulate(const PointEdgeProvider3DInterface<double> &provider)
{
    return triangulateMapped(PointProviderMappedFrom3D<double>(provider));
}

} // namespace algorithms::earclip
