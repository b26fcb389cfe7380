#include "tests/align/DronePhotoSet.h"

#include "camera/BundleMetadataTags.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/Pinhole.h"
#include "model/HolmvarenImageSet.h"

#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

#include <cmath>

namespace pairtest {

std::shared_ptr<HolmvarenImageSet> dronePhotoSet(const QString &photoFolder, const QDir &imageFolder,
                                                 QString *error)
{
    const QStringList names = QDir(photoFolder).entryList({"*.JPG", "*.jpg"}, QDir::Files, QDir::Name);
    auto set = std::make_shared<HolmvarenImageSet>();
    set->setDirectory(imageFolder);
    Bundle &bundle = *set->bundle();
    constexpr double kEarthRadius = 6378137.0, kDegree = M_PI / 180.0;
    double lat0 = 0.0, lon0 = 0.0;
    for (int k = 0; k < names.size(); ++k) {
        const QString path = QDir(photoFolder).filePath(names[k]);
        const auto tags = readImageMetadataTags(path);
        if (!tags || !tags->geolocation.latitude || !tags->geolocation.longitude ||
            !tags->geolocation.relative_altitude || !tags->gimbal_orientation || !tags->focal_length_in_35mm) {
            *error = names[k] + ": no GPS position, relative altitude, gimbal angles or focal length";
            return nullptr;
        }
        const cv::Mat copy = cv::imread(path.toStdString(), cv::IMREAD_REDUCED_COLOR_4);
        const QString name = QFileInfo(names[k]).completeBaseName() + ".jpg";
        if (copy.empty() ||
            !cv::imwrite(imageFolder.filePath(name).toStdString(), copy, {cv::IMWRITE_JPEG_QUALITY, 95})) {
            *error = names[k] + ": cannot be read or its copy written";
            return nullptr;
        }

        const unsigned long id = k;
        bundle.views[id] = Bundle::View{name, id, id, 0};
        if (k == 0) {
            lat0 = *tags->geolocation.latitude;
            lon0 = *tags->geolocation.longitude;
            CameraIntrinsicParameters parameters;
            parameters.image_size = QSize(copy.cols, copy.rows);
            // The 35 mm equivalent focal length spans 36 mm across the width.
            const double focal = *tags->focal_length_in_35mm / 36.0 * copy.cols;
            parameters.camera = std::make_shared<Pinhole>(copy.cols, copy.rows, nullptr, focal, copy.cols / 2.0,
                                                          copy.rows / 2.0);
            parameters.camera->updateIntrinsic();
            bundle.intrinsics_prior[0] = parameters;
        }
        PosePrior prior(id);
        prior.setPosition((*tags->geolocation.longitude - lon0) * kDegree * kEarthRadius * std::cos(lat0 * kDegree),
                          (*tags->geolocation.latitude - lat0) * kDegree * kEarthRadius,
                          *tags->geolocation.relative_altitude);
        const auto &gimbal = *tags->gimbal_orientation;
        prior.setRotation(gimbal.yaw, gimbal.pitch, gimbal.roll, 1.0);
        prior.height_above_ground_level = *tags->geolocation.relative_altitude;
        bundle.poses_prior[id] = prior;
    }
    set->syncMetadata();
    return set;
}

} // namespace pairtest
