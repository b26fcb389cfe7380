#pragma once

#include <Eigen/Core>

#include <array>

namespace pairs {

// The viewing pyramid of an image: apex at the camera centre, base on the
// plane perpendicular to the optical axis at the base depth. Coordinates are
// relative to the run's origin, which keeps their magnitudes small.
struct ViewFrustum
{
    unsigned long viewId = 0;
    // Apex, then the base corners of the pixels (0, 0), (w, 0), (w, h), (0, h).
    std::array<Eigen::Vector3d, 5> vertices;
    // Unit directions of the edges (0,1) (0,2) (0,3) (0,4) (1,2) (2,3) (3,4) (4,1).
    std::array<Eigen::Vector3d, 8> edgeDirections;
    // Unit normals of the base and of the four sides; zero for a degenerate face.
    std::array<Eigen::Vector3d, 5> faceNormals;
    double maxEdgeLength = 0.0;
    bool valid = false;
};

// A pinhole camera without distortion, in pixels.
struct FrustumCamera
{
    int width = 0;
    int height = 0;
    double focal = 0.0;
    double ppx = 0.0;
    double ppy = 0.0;
};

// Completes frustum from the camera centre and world-to-camera rotation
// (both relative to the origin already) and the base depth. Leaves it invalid
// when an edge is not finite or of length 0.
void buildViewFrustum(ViewFrustum &frustum, const Eigen::Vector3d &centre, const Eigen::Matrix3d &cameraFromWorld,
                      const FrustumCamera &camera, double depth);

// True when two valid pyramids share at least one point (touching counts):
// a bounding-sphere test on the apexes, then the separating-axis test over
// the face normals of a, of b and the 64 edge cross products.
bool frustaIntersect(const ViewFrustum &a, const ViewFrustum &b);

} // namespace pairs
