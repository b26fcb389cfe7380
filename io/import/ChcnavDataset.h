#pragma once

#include "io/import/DsvImporter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace Approximator {
class Proxy;
}

// The folder layout of a SLAM survey export: numbered "Camera" N folders
// with a parameter file, a pose file and photographs, and "Scanner" N
// folders with LAS files.
namespace ChcnavDataset {

// Intrinsics of one camera: lengths in metres, principal point in pixels.
struct CameraParameters
{
    double focalLength = 0.0;
    double pixelWidth = 0.0;
    double pixelHeight = 0.0;
    double principalPointX = 0.0;
    double principalPointY = 0.0;
};

// Number -> folder name of the sub-folders of root named prefix + a decimal
// number (letter case ignored). The folders keep their real names (Camera07);
// of two folders with one number the first in name order counts.
std::map<std::uint64_t, QString> numberedFolders(const QString &root, const QString &prefix);
// Bytes of the plain files directly inside the numbered folders.
qint64 numberedFoldersSize(const QString &root, const QString &prefix);

// The non-empty lines of a text file (up to its first NUL; CR breaks lines);
// empty when it does not open.
std::optional<QStringList> readTextLines(const QString &path);

// "Camera%1Param.txt" of camera number inside folder: focalLength (mm), fx,
// fy, cx, cy; nothing when the file or a valid key is missing.
std::optional<CameraParameters> readCameraParamFile(const QString &folder, std::uint64_t number);

using PoseRowHandler = std::function<DsvImporter::ImportStatus(std::uint64_t camera, const QStringList &cells)>;
// Runs handler over the data rows of the first "*.PosC" file (name order) of
// every camera folder; a camera without one adds Error. With a proxy: one
// phase per camera, a check point per row.
DsvImporter::ImportStatus forEachPoseRow(const QString &root, const std::map<std::uint64_t, QString> &cameras,
                                         const PoseRowHandler &handler, Approximator::Proxy *proxy);

} // namespace ChcnavDataset
