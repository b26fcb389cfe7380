#pragma once

#include "camera/Bundle.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/Pinhole.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"

#include <Eigen/Geometry>

#include <QString>

#include <cmath>
#include <memory>

namespace doftest {

// World-to-camera rotation of a camera looking straight down (image x east, y south).
inline Eigen::Matrix3d nadir()
{
    Eigen::Matrix3d r;
    r << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    return r;
}

// A nadir camera turned by degrees about its own x axis.
inline Eigen::Matrix3d tilted(double degrees)
{
    return Eigen::AngleAxisd(degrees * M_PI / 180.0, Eigen::Vector3d::UnitX()).toRotationMatrix() * nadir();
}

// Adds a view with its own undistorted pinhole camera (principal point at the image centre).
inline void addView(Bundle &bundle, std::uint64_t id, const Eigen::Matrix3d &rotation, const Eigen::Vector3d &centre,
                    int width = 1000, int height = 1000, double focal = 1000.0, const QString &imagePath = QString())
{
    Bundle::View view;
    view.id_view = id;
    view.id_pose = id;
    view.id_intrinsic = id;
    view.image_path = imagePath.isEmpty() ? QStringLiteral("view%1.png").arg(id) : imagePath;
    bundle.views[id] = view;
    CameraIntrinsicParameters intrinsic;
    auto camera = std::make_shared<Pinhole>(width, height, nullptr, focal, (width - 1) / 2.0, (height - 1) / 2.0);
    camera->updateIntrinsic();
    intrinsic.camera = camera;
    intrinsic.image_size = QSize(width, height);
    bundle.intrinsics[id] = intrinsic;
    bundle.poses[id] = Pose(rotation, centre);
}

inline std::shared_ptr<HolmvarenImageSet> imageSet(const Bundle &bundle, const QString &folder = QString())
{
    auto set = std::make_shared<HolmvarenImageSet>();
    set->setBundle(bundle);
    if (!folder.isEmpty())
        set->setDirectory(QDir(folder));
    return set;
}

// A surface of the given local heights, node (0, 0) at origin.
inline std::shared_ptr<HolmvarenMeshCloud> dsm(const Eigen::MatrixXd &heights, float cellSize,
                                               const Eigen::Vector3d &origin = Eigen::Vector3d::Zero(),
                                               const QString &name = QStringLiteral("DSM"))
{
    auto surface = std::make_shared<HolmvarenMeshCloud>();
    surface->heightGrid() = heights;
    surface->setGridCellSize(cellSize);
    surface->setOrigin(Origin{origin.x(), origin.y(), origin.z()});
    surface->name = name;
    return surface;
}

} // namespace doftest
