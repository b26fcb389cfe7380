#include "camera/SfmDataExport.h"

#include "camera/BundleToSfmData.h"
#include "camera/mvg/sfm/ApplySimilarity.h"
#include "camera/mvg/sfm/SfM_Data_Io.h"

#include <QDir>

#include <stdexcept>

bool exportSfmData(const Bundle &bundle, const QString &path, bool centred)
{
    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> lockedIntrinsics;
    try {
        bundleToSfmData(QDir(QString()), bundle, nullptr, scene, lockedIntrinsics, false, true, true);
    } catch (const std::invalid_argument &) {
        return false;
    }
    if (centred && !scene.poses.empty()) {
        const Eigen::Vector3d centre = scene.poses.begin()->second.center();
        const mvg::geometry::Similarity3 shift(mvg::geometry::Pose3(Eigen::Matrix3d::Identity(), centre), 1.0);
        mvg::sfm::ApplySimilarity(shift, scene, true);
    }
    return mvg::sfm::Save(scene, path.toUtf8().toStdString(), mvg::sfm::ALL);
}

bool isCentredSceneName(const QString &path)
{
    return path.endsWith(QStringLiteral(".centered.json"), Qt::CaseInsensitive);
}
