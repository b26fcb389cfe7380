#include "align/pairs/ViewFrustum.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <limits>

namespace pairs {

namespace {

constexpr std::array<std::pair<int, int>, 8> kEdges{
    {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}}};

Eigen::Vector3d unitOrZero(const Eigen::Vector3d &v)
{
    const double squared = v.squaredNorm();
    return squared > 1e-12 ? Eigen::Vector3d(v / std::sqrt(squared)) : Eigen::Vector3d::Zero();
}

// True when the projections of the two vertex sets onto axis do not overlap.
bool separates(const Eigen::Vector3d &axis, const ViewFrustum &a, const ViewFrustum &b)
{
    double minA = std::numeric_limits<double>::infinity(), maxA = -minA;
    double minB = minA, maxB = maxA;
    for (int k = 0; k < 5; ++k) {
        const double pa = axis.dot(a.vertices[k]);
        const double pb = axis.dot(b.vertices[k]);
        minA = std::min(minA, pa);
        maxA = std::max(maxA, pa);
        minB = std::min(minB, pb);
        maxB = std::max(maxB, pb);
    }
    return minB > maxA || minA > maxB;
}

} // namespace

void buildViewFrustum(ViewFrustum &frustum, const Eigen::Vector3d &centre, const Eigen::Matrix3d &cameraFromWorld,
                      const FrustumCamera &camera, double depth)
{
    auto &V = frustum.vertices;
    V[0] = centre;
    const std::array<Eigen::Vector2d, 4> corners{
        {{0.0, 0.0}, {double(camera.width), 0.0}, {double(camera.width), double(camera.height)},
         {0.0, double(camera.height)}}};
    for (int k = 0; k < 4; ++k) {
        const Eigen::Vector3d ray((corners[k].x() - camera.ppx) / camera.focal,
                                  (corners[k].y() - camera.ppy) / camera.focal, 1.0);
        V[k + 1] = centre + cameraFromWorld.transpose() * (depth * ray);
    }

    frustum.maxEdgeLength = 0.0;
    for (std::size_t e = 0; e < kEdges.size(); ++e) {
        const Eigen::Vector3d edge = V[kEdges[e].second] - V[kEdges[e].first];
        const double length = edge.norm();
        if (!edge.allFinite() || length == 0.0)
            return;
        frustum.edgeDirections[e] = edge / length;
        frustum.maxEdgeLength = std::max(frustum.maxEdgeLength, length);
    }

    frustum.faceNormals[0] = unitOrZero((V[2] - V[1]).cross(V[3] - V[1]));
    for (int k = 1; k <= 4; ++k)
        frustum.faceNormals[k] = unitOrZero((V[k] - V[0]).cross(V[k % 4 + 1] - V[0]));
    frustum.valid = true;
}

bool frustaIntersect(const ViewFrustum &a, const ViewFrustum &b)
{
    if (!a.valid || !b.valid)
        return false;
    const double reach = a.maxEdgeLength + b.maxEdgeLength;
    if ((a.vertices[0] - b.vertices[0]).squaredNorm() > reach * reach)
        return false;
    for (const auto &normal : a.faceNormals)
        if (separates(normal, a, b))
            return false;
    for (const auto &normal : b.faceNormals)
        if (separates(normal, a, b))
            return false;
    for (const auto &ea : a.edgeDirections)
        for (const auto &eb : b.edgeDirections)
            if (separates(ea.cross(eb), a, b))
                return false;
    return true;
}

} // namespace pairs
