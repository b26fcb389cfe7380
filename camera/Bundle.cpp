#include "camera/Bundle.h"

#include "camera/CameraCalibrations.h"
#include "camera/CameraModel.h"
#include "camera/PinholeBrownT2.h"
#include "camera/SensorDatabase.h"
#include "core/LocaleGuard.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <vector>

namespace {

bool usableFocal(double value)
{
    return std::isfinite(value) && value > 0.0;
}

uint textHash(const CameraIntrinsicParameters &p, uint h)
{
    h = qHash(p.camera_make, h);
    h = qHash(p.camera_model, h);
    h = qHash(p.lens_make, h);
    h = qHash(p.lens_model, h);
    h = qHash(p.focal_length, h);
    h = qHash(p.digital_zoom_ratio, h);
    return uint(p.image_size.width()) ^ uint(p.image_size.height()) ^ h;
}

// Chooses the prior camera of one image; sets guessed when the focal length
// is only the image size.
std::shared_ptr<CameraModel> priorCamera(const BundleMetadataTags &m, const CameraIntrinsicParameters &candidate,
                                         bool &guessed)
{
    guessed = false;
    const int w = m.image_size.width();
    const int h = m.image_size.height();
    if (const auto calibration = findBuiltinCalibration(candidate)) {
        std::shared_ptr<CameraModel> camera = cloneCamera(calibration->camera.get());
        camera->setLocked(true);
        return camera;
    }
    if (m.dewarp_parameters && m.dewarp_parameters->size() == 9) {
        const std::vector<double> &d = *m.dewarp_parameters;
        auto camera = std::make_shared<PinholeBrownT2>(w, h, nullptr, (d[0] + d[1]) / 2.0, w / 2.0 - 0.5 + d[2],
                                                       h / 2.0 - 0.5 + d[3], d[4], d[5], d[8], d[6], d[7]);
        camera->setLocked(true);
        return camera;
    }
    if (m.calibrated) {
        auto camera = std::make_shared<PinholeBrownT2>(w, h, m.calibrated->focal_length,
                                                       m.calibrated->optical_center_x - 0.5,
                                                       m.calibrated->optical_center_y - 0.5);
        camera->setLocked(true);
        return camera;
    }
    const double longest = std::max(w, h);
    double focal = longest;
    if (m.focal_length_in_35mm && usableFocal(*m.focal_length_in_35mm)) {
        focal = *m.focal_length_in_35mm / 35.0 * longest;
    } else {
        const QByteArray make = candidate.camera_make.toUtf8();
        const QByteArray model = candidate.camera_model.toUtf8();
        double millimetres = candidate.focal_length;
        if (!usableFocal(millimetres))
            millimetres = focalLengthFor(model, make);
        const double sensorWidth = sensorWidthFor(model, make);
        if (usableFocal(millimetres) && std::isfinite(sensorWidth) && sensorWidth > 0.0)
            focal = millimetres * longest / sensorWidth;
        else
            guessed = true;
    }
    if (m.digital_zoom_ratio)
        focal *= *m.digital_zoom_ratio;
    return std::make_shared<PinholeBrownT2>(w, h, focal, w / 2.0 - 0.5, h / 2.0 - 0.5);
}

} // namespace

Bundle::GroundControlPointPrior::GroundControlPointPrior(const GroundControlPointPrior &other)
    : position(other.position)
    , name(other.name)
    , control(other.control)
    , parameters(other.parameters ? other.parameters->clone() : nullptr)
{
}

Bundle::GroundControlPointPrior &Bundle::GroundControlPointPrior::operator=(const GroundControlPointPrior &other)
{
    if (this != &other) {
        std::unique_ptr<AbstractGCPParameters> copy(other.parameters ? other.parameters->clone() : nullptr);
        position = other.position;
        name = other.name;
        control = other.control;
        parameters = std::move(copy);
    }
    return *this;
}

Bundle::Bundle()
{
    name = QCoreApplication::translate("OrientationData", "gcp");
}

Bundle::~Bundle() = default;

bool Bundle::isPoseAndIntrinsicDefined(const View &view) const
{
    return poses.count(view.id_pose) != 0 && intrinsics.count(view.id_intrinsic) != 0;
}

bool Bundle::isViewOriented(Id viewId) const
{
    const auto it = views.find(viewId);
    return it != views.end() && isPoseAndIntrinsicDefined(it->second);
}

bool Bundle::hasOrientedView() const
{
    return std::any_of(views.begin(), views.end(),
                       [this](const auto &entry) { return isPoseAndIntrinsicDefined(entry.second); });
}

std::size_t Bundle::countOrientedViews() const
{
    return std::size_t(std::count_if(views.begin(), views.end(),
                                     [this](const auto &entry) { return isPoseAndIntrinsicDefined(entry.second); }));
}

CameraModel *Bundle::findCameraModel(Id intrinsicId, bool priorOnly) const
{
    if (!priorOnly) {
        const auto it = intrinsics.find(intrinsicId);
        if (it != intrinsics.end())
            return it->second.camera.get();
    }
    const auto it = intrinsics_prior.find(intrinsicId);
    return it != intrinsics_prior.end() ? it->second.camera.get() : nullptr;
}

void Bundle::transform(const Eigen::Matrix<double, 3, 4> &matrix, int parts)
{
    if (parts == 0)
        return;
    const Eigen::Matrix3d A = matrix.leftCols<3>();
    const Eigen::Vector3d t = matrix.col(3);
    const double s = A.col(2).norm();
    const Eigen::Matrix3d R = A / s;
    const Pose T = Pose::fromRotationTranslation(R, t / s);
    if (parts & TransformPoses) {
        const Pose inverse = T.inverse();
        for (auto &entry : poses) {
            const Pose moved = entry.second.compose(inverse);
            Pose scaled(moved.rotation(), s * moved.center());
            scaled.motion() = moved.motion();
            scaled.motion().center *= s;
            entry.second = scaled;
        }
    }
    if (parts & TransformPosesPrior)
        for (auto &entry : poses_prior)
            entry.second.transform(matrix);
    const auto move = [&](Eigen::Vector3d &x) { x = s * (R * x + t / s); };
    if (parts & TransformLandmarks)
        for (auto &entry : landmarks)
            move(entry.second.position);
    if (parts & TransformGroundControlPoints)
        for (auto &entry : ground_control_points)
            move(entry.second.position);
    if (parts & TransformGroundControlPointsPrior)
        for (auto &entry : ground_control_points_prior)
            move(entry.second.position);
    emit bundleChanged();
    if (parts & TransformPosesPrior)
        emit posesPriorChanged();
}

void Bundle::clear()
{
    views.clear();
    intrinsics.clear();
    intrinsics_prior.clear();
    poses.clear();
    poses_prior.clear();
    ground_control_points.clear();
    ground_control_points_prior.clear();
    landmarks.clear();
    local = false;
    emit bundleChanged();
    emit posesPriorChanged();
}

void Bundle::copyMembersFrom(const Bundle &other, bool withLandmarks, bool withPriors)
{
    local = other.local;
    views = other.views;
    intrinsics = other.intrinsics; // copies clone the cameras
    intrinsics_prior = other.intrinsics_prior;
    poses = other.poses;
    ground_control_points = other.ground_control_points;
    if (withLandmarks)
        landmarks = other.landmarks;
    else
        landmarks.clear();
    if (withPriors) {
        poses_prior = other.poses_prior;
        ground_control_points_prior = other.ground_control_points_prior;
    } else {
        poses_prior.clear();
        ground_control_points_prior.clear();
    }
}

void Bundle::copyFrom(const Bundle &other)
{
    if (&other != this)
        copyMembersFrom(other, true, true);
    emit bundleChanged();
}

Bundle *Bundle::clone(bool withLandmarks, bool withPriors) const
{
    auto *copy = new Bundle;
    copy->copyMembersFrom(*this, withLandmarks, withPriors);
    return copy;
}

std::map<Bundle::Id, Bundle::Id> Bundle::mergeDuplicateIntrinsics()
{
    std::map<Id, uint> key;
    for (const auto &[id, p] : intrinsics_prior)
        key[id] = textHash(p, p.camera ? p.camera->hash(0) : 0u);
    for (const auto &[id, p] : intrinsics) {
        const auto prior = key.find(id);
        uint h = prior != key.end() ? prior->second : 0u;
        if (p.camera)
            h = p.camera->hash(h);
        key[id] = textHash(p, h);
    }

    // Equal keys are confirmed by comparing the records, so a hash collision never merges.
    const auto sameRecords = [this](Id a, Id b) {
        const auto same = [a, b](const std::map<Id, CameraIntrinsicParameters> &map) {
            const auto ia = map.find(a);
            const auto ib = map.find(b);
            if ((ia == map.end()) != (ib == map.end()))
                return false;
            return ia == map.end() || ia->second.sameAs(ib->second);
        };
        return same(intrinsics_prior) && same(intrinsics);
    };
    std::map<Id, Id> merged;
    std::map<uint, std::vector<Id>> keepers;
    for (const auto &[id, k] : key) {
        std::vector<Id> &candidates = keepers[k];
        const auto match = std::find_if(candidates.begin(), candidates.end(),
                                        [&, id = id](Id keeper) { return sameRecords(keeper, id); });
        if (match == candidates.end())
            candidates.push_back(id);
        else
            merged[id] = *match;
    }
    for (const auto &entry : merged) {
        intrinsics_prior.erase(entry.first);
        intrinsics.erase(entry.first);
    }
    for (auto &entry : views) {
        const auto it = merged.find(entry.second.id_intrinsic);
        if (it != merged.end())
            entry.second.id_intrinsic = it->second;
    }
    return merged;
}

std::map<Bundle::Id, BundleMetadataTags> Bundle::addViews(const std::map<QString, BundleMetadataTags> &metadataByPath,
                                                          std::set<Id> *guessedFocalIds)
{
    LocaleGuard locale(LC_NUMERIC, "C");
    std::map<Id, BundleMetadataTags> result;
    if (guessedFocalIds)
        guessedFocalIds->clear();
    Id nextView = views.empty() ? 0 : views.rbegin()->first + 1;
    Id nextIntrinsic = 0;
    if (!intrinsics_prior.empty())
        nextIntrinsic = intrinsics_prior.rbegin()->first + 1;
    if (!intrinsics.empty())
        nextIntrinsic = std::max(nextIntrinsic, intrinsics.rbegin()->first + 1);

    for (const auto &[path, m] : metadataByPath) {
        CameraIntrinsicParameters candidate;
        candidate.camera_make = m.camera.make;
        candidate.camera_model = m.camera.model;
        candidate.lens_make = m.lens.make;
        candidate.lens_model = m.lens.model;
        candidate.focal_length = m.focal_length && usableFocal(*m.focal_length) ? *m.focal_length : 0.0;
        candidate.digital_zoom_ratio = m.digital_zoom_ratio ? *m.digital_zoom_ratio : 0.0;
        candidate.image_size = m.image_size;
        bool guessed = false;
        candidate.camera = priorCamera(m, candidate, guessed);

        views[nextView] = View{path, nextView, nextView, nextIntrinsic};
        intrinsics_prior[nextIntrinsic] = std::move(candidate);
        if (guessed && guessedFocalIds)
            guessedFocalIds->insert(nextIntrinsic);
        result[nextView] = m;
        ++nextView;
        ++nextIntrinsic;
    }

    const std::map<Id, Id> merged = mergeDuplicateIntrinsics();
    for (auto &entry : intrinsics_prior)
        if (entry.second.camera && !entry.second.camera->intrinsic())
            entry.second.camera->updateIntrinsic();
    if (guessedFocalIds)
        for (const auto &entry : merged)
            guessedFocalIds->erase(entry.first);
    emit bundleChanged();
    emit posesPriorChanged();
    return result;
}

void Bundle::notifyRenderChanged()
{
    emit bundleRenderChanged(false);
}
