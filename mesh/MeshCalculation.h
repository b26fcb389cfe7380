#pragma once

#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"

#include <QDir>
#include <QMetaType>

#include <optional>
#include <set>

namespace Approximator {
class Proxy;
}

// Turns a point cloud with normals into a triangle mesh by screened Poisson
// reconstruction and trims the surface where the points were sparse. Holds
// only its settings; run() changes none of them.
class MeshCalculation
{
public:
    // Same values as the script enum MeshReconstructionLevel.
    enum Level { Extreme = 0, High = 1, Medium = 2, Low = 3 };
    using Classes = std::set<HolmvarenPointCloud::Code>;

    // Callers pass the folder "mesh" of the project; the calculation writes nothing there.
    explicit MeshCalculation(const QDir &workingDirectory);

    const QDir &workingDirectory() const { return mWorkingDirectory; }
    // The cloud is not owned; it must stay alive and unchanged while run() works.
    const HolmvarenPointCloud *pointCloud() const { return mPointCloud; }
    void setPointCloud(const HolmvarenPointCloud *cloud) { mPointCloud = cloud; }
    // The point classes that take part; absent means all.
    const std::optional<Classes> &classes() const { return mClasses; }
    void setClasses(const std::optional<Classes> &classes) { mClasses = classes; }
    Level level() const { return mLevel; }
    void setLevel(Level level) { mLevel = level; }

    // Octree depth of the level: 13, 12, 10, 6; 0 for any other value.
    int depthForLevel() const;

    // Returns the trimmed mesh: empty name, the cloud's origin, normals on,
    // each vertex with the interpolated normal, its colour clamped to bytes,
    // alpha 255, confidence 1 and the density estimate as value. Throws
    // std::invalid_argument without a cloud, for a level outside
    // Extreme..Low and for a cloud without normals (before any work); the
    // reconstruction's errors pass through; the stop error at check points.
    HolmvarenMesh::Ptr run(Approximator::Proxy &progress) const;

    // Replaces mesh by a copy without the low-density regions (value below
    // 0.8 times the mean value) that reach the open boundary, or, on a
    // closed surface, without the largest such region. Triangles touching a
    // removed vertex go too; the copy keeps name, origin and normals flag.
    static void trimSurface(HolmvarenMesh::Ptr &mesh);

private:
    QDir mWorkingDirectory;
    const HolmvarenPointCloud *mPointCloud = nullptr;
    std::optional<Classes> mClasses;
    Level mLevel = High;
};

Q_DECLARE_METATYPE(MeshCalculation::Level)
