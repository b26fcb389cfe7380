#include "camera/SfmDataExport.h"

#include "camera/BundleToSfmData.h"
#include "camera/mvg/sfm/ApplySimilarity.h"
#include "camera/mvg/sfm/SfM_Data_Io.h"

#include <QDir>

#include <iterator>
#include <stdexcept>

namespace {

// Views whose intrinsic has no camera model are left out of the scene; their
// observations go too, so that no point refers to a view the file lacks (a
// tie point left without any observation goes as well).
void dropObservationsOfMissingViews(mvg::sfm::SfM_Data &scene)
{
    const auto keepPresent = [&scene](mvg::sfm::Observations &observations) {
        for (auto it = observations.begin(); it != observations.end();)
            it = scene.views.count(it->first) ? std::next(it) : observations.erase(it);
    };
    for (auto it = scene.structure.begin(); it != scene.structure.end();) {
        keepPresent(it->second.obs);
        it = it->second.obs.empty() ? scene.structure.erase(it) : std::next(it);
    }
    for (auto &entry : scene.control_points)
        keepPresent(entry.second.obs);
}

} // namespace

bool exportSfmData(const Bundle &bundle, const QString &path, bool centred)
{
    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> lockedIntrinsics;
    try {
        bundleToSfmData(QDir(QString()), bundle, nullptr, scene, lockedIntrinsics, false, true, true);
    } catch (const std::invalid_argument &) {
        return false;
    }
    dropObservationsOfMissingViews(scene);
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
