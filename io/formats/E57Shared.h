#pragma once

#include "model/LoadSaveFormat.h"

#include <Eigen/Core>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <QStringList>

namespace e57 {
class ImageFile;
class StructureNode;
} // namespace e57
class E57LoadSaveFormat;
class HolmvarenExternalView;
class HolmvarenPointCloud;
class HolmvarenTrajectory;

// The pose of a scan or image: rotation from the normalised quaternion and
// translation; identity and zero when absent.
struct E57Pose
{
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    bool hasTranslation = false;
};

// The pose under "pose" of node; nullopt when its quaternion is zero or not finite.
std::optional<E57Pose> readE57Pose(const e57::StructureNode &node);

// A normal renormalised in single precision; normals of length 2^-23 or
// less stay as they are.
Eigen::Vector3f renormalisedNormal(const Eigen::Vector3d &normal);

// The records of every scan's points in the file.
std::size_t e57TotalRecords(const e57::ImageFile &file);

// Reads every scan of the open file into cloud and the scan positions into trajectory.
LoadSaveResult readE57Scans(const E57LoadSaveFormat &format, LoadSaveOptions &options, e57::ImageFile &file,
                            HolmvarenPointCloud &cloud, HolmvarenTrajectory &trajectory);

// The result of an E57Exception: code 4, operationKey's message with the
// error number, or "path_characters_error" for number 17.
LoadSaveResult e57ErrorResult(const char *operationKey, int errorCode);

// Appends the views of the spherical and pinhole images under images2D to
// views; names of images with an unusable pose rotation go to
// badPoses (the caller refuses the file). Code 4 when there is no images2D.
LoadSaveResult readE57Images(const LoadSaveOptions &options, e57::ImageFile &file,
                             std::vector<std::shared_ptr<HolmvarenExternalView>> &views, QStringList &badPoses);
