// The pages of the general report computed from the alignment.
#include "products/report/HolReport.h"

#include "camera/Bundle.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/CameraModel.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/Pose.h"
#include "camera/PosePrior.h"
#include "camera/Shutter.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenImageSet.h"
#include "products/report/ReportImages.h"
#include "products/report/ReportSupport.h"
#include "products/report/ReportTemplateEngine.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>

namespace {

const char *const Context = "HolReport";

QString tr(const char *key)
{
    return QCoreApplication::translate(Context, key);
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// The distortion terms a camera model has; 0 for the others.
struct LensTerms
{
    double focal = 0.0, ppx = 0.0, ppy = 0.0, k1 = 0.0, k2 = 0.0, k3 = 0.0, t1 = 0.0, t2 = 0.0;
};

LensTerms lensTerms(const CameraModel *camera)
{
    LensTerms terms;
    if (const auto *pinhole = dynamic_cast<const Pinhole *>(camera)) {
        terms.focal = pinhole->focalLength();
        terms.ppx = pinhole->principalPointX();
        terms.ppy = pinhole->principalPointY();
    }
    if (const auto *k1 = dynamic_cast<const PinholeRadialK1 *>(camera))
        terms.k1 = k1->k1();
    if (const auto *k3 = dynamic_cast<const PinholeRadialK3 *>(camera)) {
        terms.k2 = k3->k2();
        terms.k3 = k3->k3();
    }
    if (const auto *brown = dynamic_cast<const PinholeBrownT2 *>(camera)) {
        terms.t1 = brown->t1();
        terms.t2 = brown->t2();
    }
    return terms;
}

} // namespace

std::vector<HolReport::CameraLocation> HolReport::cameraLocations(const Bundle &bundle)
{
    std::vector<CameraLocation> locations;
    for (const auto &entry : bundle.views) {
        const Bundle::View &view = entry.second;
        if (!bundle.isPoseAndIntrinsicDefined(view))
            continue;
        const Eigen::Vector3d centre = bundle.poses.at(view.id_pose).center();
        CameraLocation location;
        location.x = centre.x();
        location.y = centre.y();
        location.z = centre.z();
        const auto prior = bundle.poses_prior.find(view.id_pose);
        if (prior != bundle.poses_prior.end()) {
            const Eigen::Vector3d d = prior->second.cameraCenter() - centre;
            location.hasPrior = true;
            location.dx = d.x();
            location.dy = d.y();
            location.dz = d.z();
        }
        locations.push_back(location);
    }
    return locations;
}

std::vector<HolReport::GcpError> HolReport::gcpErrors(const Bundle &bundle)
{
    std::vector<GcpError> errors;
    for (const auto &entry : bundle.ground_control_points_prior) {
        const Bundle::GcpPrior &surveyed = entry.second;
        GcpError error;
        error.name = surveyed.name;
        error.x = surveyed.position.x();
        error.y = surveyed.position.y();
        error.z = surveyed.position.z();
        const auto adjusted = bundle.ground_control_points.find(entry.first);
        if (adjusted != bundle.ground_control_points.end()) {
            const Eigen::Vector3d &p = adjusted->second.position;
            if (p.allFinite()) {
                const Eigen::Vector3d d = surveyed.position - p;
                error.hasEstimate = true;
                error.dx = d.x();
                error.dy = d.y();
                error.dz = d.z();
                error.error3d = d.norm();
            }
            for (const auto &observation : adjusted->second.observations)
                error.projections += observation.second.enabled ? 1 : 0;
        }
        errors.push_back(error);
    }
    return errors;
}

HolReport::ReprojectionErrors HolReport::reprojectionErrors(const Bundle &bundle)
{
    double sum = 0.0;
    double maxSquared = 0.0;
    std::size_t count = 0;
    for (const auto &landmark : bundle.landmarks) {
        for (const auto &observation : landmark.second.observations) {
            // As bundle adjustment does, observations without a view, intrinsic or pose are left out.
            const auto view = bundle.views.find(observation.first);
            if (view == bundle.views.end())
                continue;
            const auto intrinsic = bundle.intrinsics.find(view->second.id_intrinsic);
            const auto pose = bundle.poses.find(view->second.id_pose);
            if (intrinsic == bundle.intrinsics.end() || pose == bundle.poses.end() || !intrinsic->second.camera)
                continue;
            const CameraModel &camera = *intrinsic->second.camera;
            const Eigen::Vector2d &pixel = observation.second.position;
            const double t = camera.shutter()
                                 ? camera.shutter()->timeAtPixel(pixel, std::uint64_t(std::max(camera.width(), 0)),
                                                                 std::uint64_t(std::max(camera.height(), 0)))
                                 : 0.0;
            const Eigen::Vector3d local = pose->second.transformAt(landmark.second.position, t);
            const Eigen::Vector2d projected = camera.project(local, false);
            const double squared = (pixel - projected).squaredNorm();
            sum += squared;
            maxSquared = std::max(maxSquared, squared);
            ++count;
        }
    }
    ReprojectionErrors errors;
    errors.count = count;
    if (count > 0) {
        errors.rms = std::sqrt(sum / double(count));
        errors.max = std::sqrt(maxSquared);
    }
    return errors;
}

void HolReport::pageCameraLoc(const QDir &folder)
{
    const CsHandler &handler = units();
    const QString nd = tr("no_data");
    const std::vector<CameraLocation> locations = cameraLocations(bundle());
    double sx = 0.0, sy = 0.0, sz = 0.0;
    std::size_t withPrior = 0;
    std::vector<QPointF> centres;
    std::vector<QColor> colours;
    for (const CameraLocation &location : locations) {
        centres.emplace_back(location.x, location.y);
        colours.push_back(location.hasPrior ? QColor(Qt::blue) : QColor(Qt::gray));
        if (!location.hasPrior)
            continue;
        sx += location.dx * location.dx;
        sy += location.dy * location.dy;
        sz += location.dz * location.dz;
        ++withPrior;
    }
    // Root mean square differences between the cameras and their telemetry.
    auto rms = [&](double squares) {
        return withPrior ? ReportSupport::length(std::sqrt(squares / double(withPrior)), handler, 3) : nd;
    };
    const QString path = folder.filePath(QStringLiteral("pages-camera-loc-dots.png"));
    const QImage image = ReportImages::planDots(centres, colours);
    ReportSupport::saveImage(image, path);

    const QString item = QStringLiteral("PageCameraLoc");
    mEngine->setValue(item, QStringLiteral("trTitle"), tr("camera_locations"));
    mEngine->setValue(item, QStringLiteral("trErrorX"), tr("axis_error").arg(handler.axisAbbreviation(1)));
    mEngine->setValue(item, QStringLiteral("trErrorY"), tr("axis_error").arg(handler.axisAbbreviation(2)));
    mEngine->setValue(item, QStringLiteral("trErrorXY"), tr("horizontal_error"));
    mEngine->setValue(item, QStringLiteral("trErrorZ"), tr("vertical_error"));
    mEngine->setValue(item, QStringLiteral("trErrorTotal"), tr("total_error"));
    mEngine->setValue(item, QStringLiteral("vaErrorX"), rms(sx));
    mEngine->setValue(item, QStringLiteral("vaErrorY"), rms(sy));
    mEngine->setValue(item, QStringLiteral("vaErrorXY"), rms(sx + sy));
    mEngine->setValue(item, QStringLiteral("vaErrorZ"), rms(sz));
    mEngine->setValue(item, QStringLiteral("vaErrorTotal"), rms(sx + sy + sz));
    mEngine->setValue(item, QStringLiteral("imgPageCameraLocDots"), image.isNull() ? QString() : path);
    mEngine->emitItem(item);
}

void HolReport::pageGcPoints(const QDir &folder)
{
    const CsHandler &handler = units();
    const std::vector<GcpError> errors = gcpErrors(bundle());
    if (errors.empty())
        return;
    std::vector<QPointF> points;
    std::vector<QColor> colours;
    for (const GcpError &error : errors) {
        points.emplace_back(error.x, error.y);
        colours.push_back(error.hasEstimate ? QColor(Qt::red) : QColor(Qt::gray));
    }
    const QString path = folder.filePath(QStringLiteral("pages-gc-points-dots.png"));
    const QImage image = ReportImages::planDots(points, colours);
    ReportSupport::saveImage(image, path);

    const QString item = QStringLiteral("PageGcPoints");
    mEngine->setValue(item, QStringLiteral("trTitle"), tr("gcp_title"));
    mEngine->setValue(item, QStringLiteral("imgPageGcPointsDots"), image.isNull() ? QString() : path);
    mEngine->setValue(item, QStringLiteral("trPointId"), tr("gcp_name"));
    mEngine->setValue(item, QStringLiteral("trCoordinates"), tr("gcp_location"));
    mEngine->setValue(item, QStringLiteral("trErrors"), tr("gcp_errors"));
    mEngine->setValue(item, QStringLiteral("trNrProj"), tr("gcp_number_of_projections"));
    mEngine->setValue(item, QStringLiteral("trCX"), tr("gcp_location_x"));
    mEngine->setValue(item, QStringLiteral("trCY"), tr("gcp_location_y"));
    mEngine->setValue(item, QStringLiteral("trCZ"), tr("gcp_location_z"));
    mEngine->setValue(item, QStringLiteral("trEX"), tr("gcp_error_x"));
    mEngine->setValue(item, QStringLiteral("trEY"), tr("gcp_error_y"));
    mEngine->setValue(item, QStringLiteral("trEZ"), tr("gcp_error_z"));
    mEngine->setValue(item, QStringLiteral("trE3D"), tr("gcp_error_3d"));
    const QString row = QStringLiteral("LineGcpInfo");
    const QString na = tr("n_a");
    for (const GcpError &error : errors) {
        mEngine->setValue(row, QStringLiteral("vaPointId"), error.name);
        mEngine->setValue(row, QStringLiteral("vaCX"), number(handler.firstValue(error.x, error.y), 3));
        mEngine->setValue(row, QStringLiteral("vaCY"), number(handler.secondValue(error.x, error.y), 3));
        mEngine->setValue(row, QStringLiteral("vaCZ"), number(handler.thirdValue(error.z), 3));
        const double f = handler.horizontalUnit().factor;
        mEngine->setValue(row, QStringLiteral("vaEX"), error.hasEstimate ? number(error.dx / f, 3) : na);
        mEngine->setValue(row, QStringLiteral("vaEY"), error.hasEstimate ? number(error.dy / f, 3) : na);
        mEngine->setValue(row, QStringLiteral("vaEZ"),
                          error.hasEstimate ? number(error.dz / handler.verticalUnit().factor, 3) : na);
        mEngine->setValue(row, QStringLiteral("vaE3D"), error.hasEstimate ? number(error.error3d / f, 3) : na);
        mEngine->setValue(row, QStringLiteral("vaNrProj"), QString::number(error.projections));
        mEngine->emitItem(row);
    }
    mEngine->emitItem(item);
}

void HolReport::pageProcParam()
{
    const Bundle &b = bundle();
    const CsHandler &handler = units();
    const QString nd = tr("no_data");
    const QString na = tr("n_a");
    const ReprojectionErrors errors = reprojectionErrors(b);
    const QString rms = errors.count ? QStringLiteral("%1 px").arg(number(errors.rms, 3)) : na;
    const QString maximum = errors.count ? QStringLiteral("%1 px").arg(number(errors.max, 3)) : na;
    QStringList models;
    for (const auto &entry : b.intrinsics) {
        if (entry.second.camera && !models.contains(entry.second.camera->typeName()))
            models << entry.second.camera->typeName();
    }
    const auto &cloud = mOptions->pointCloud;
    const auto &mesh = mOptions->regularGridMesh;
    const HolmvarenDOF::Ptr &dof = mOptions->orthophoto;

    const QString item = QStringLiteral("PageProcParam");
    mEngine->setValue(item, QStringLiteral("trTitle"), tr("params_title"));
    mEngine->setValue(item, QStringLiteral("trBasTitle"), tr("params_bundle_adjustment_statistics"));
    mEngine->setValue(item, QStringLiteral("trBasCameras"), tr("params_images"));
    mEngine->setValue(item, QStringLiteral("vaBasCameras"), QString::number(b.views.size()));
    mEngine->setValue(item, QStringLiteral("trBasAlgCameras"), tr("params_images_registered"));
    mEngine->setValue(item, QStringLiteral("vaBasAlgCameras"), QString::number(b.countOrientedViews()));
    mEngine->setValue(item, QStringLiteral("trBasMarkers"), tr("params_number_of_gcps"));
    mEngine->setValue(item, QStringLiteral("vaBasMarkers"), QString::number(b.ground_control_points_prior.size()));
    mEngine->setValue(item, QStringLiteral("trBasPoints"), tr("params_number_of_tie_points"));
    mEngine->setValue(item, QStringLiteral("vaBasPoints"), QString::number(b.landmarks.size()));
    mEngine->setValue(item, QStringLiteral("trBasRmsError"), tr("params_tie_points_rms_error"));
    mEngine->setValue(item, QStringLiteral("vaBasRmsError"), rms);
    mEngine->setValue(item, QStringLiteral("trBasMaxError"), tr("params_tie_points_max_error"));
    mEngine->setValue(item, QStringLiteral("vaBasMaxError"), maximum);
    mEngine->setValue(item, QStringLiteral("trOptTitle"), tr("params_optimization_parameters"));
    mEngine->setValue(item, QStringLiteral("trOptParams"), tr("params_parameters"));
    mEngine->setValue(item, QStringLiteral("vaOptParams"), models.isEmpty() ? nd : models.join(QStringLiteral(", ")));
    mEngine->setValue(item, QStringLiteral("trDpcTitle"), tr("params_dense_point_cloud"));
    mEngine->setValue(item, QStringLiteral("trDpcPoints"), tr("params_dense_point_cloud_number_of_points"));
    mEngine->setValue(item, QStringLiteral("vaDpcPoints"), cloud ? QString::number(cloud->pointCount()) : nd);
    mEngine->setValue(item, QStringLiteral("trDsmTitle"), tr("params_dsm"));
    mEngine->setValue(item, QStringLiteral("trDsmCellSize"), tr("params_dsm_grid_cell_size"));
    mEngine->setValue(item, QStringLiteral("vaDsmCellSize"),
                      mesh ? ReportSupport::length(mesh->gridCellSize(), handler, 3) : nd);
    mEngine->setValue(item, QStringLiteral("trDsmNrTriangles"), tr("params_dsm_triangles_number"));
    mEngine->setValue(item, QStringLiteral("vaDsmNrTriangles"),
                      mesh ? QString::number(mesh->triangles().size()) : nd);
    mEngine->setValue(item, QStringLiteral("trDofTitle"), tr("params_orthomosaic"));
    mEngine->setValue(item, QStringLiteral("trDofSize"), tr("params_orthomosaic_size"));
    mEngine->setValue(item, QStringLiteral("vaDofSize"),
                      dof ? QStringLiteral("%1 × %2").arg(dof->imageSize().width()).arg(dof->imageSize().height())
                          : nd);
    mEngine->setValue(item, QStringLiteral("trDofPixRes"), tr("params_orthomosaic_pixel_resolution"));
    mEngine->setValue(item, QStringLiteral("vaDofPixRes"),
                      dof ? ReportSupport::length(dof->resolution(), handler, 3) : nd);
    mEngine->setValue(item, QStringLiteral("trTitleCamera"), tr("camera_model"));
    const QString table = QStringLiteral("TableCamParams");
    for (const auto &entry : b.intrinsics) {
        const CameraIntrinsicParameters &intrinsic = entry.second;
        const LensTerms terms = lensTerms(intrinsic.camera.get());
        mEngine->setValue(table, QStringLiteral("trCamName"), tr("camera_model"));
        mEngine->setValue(table, QStringLiteral("vaCamName"),
                          cameraName(intrinsic.camera_make, intrinsic.camera_model, nd));
        mEngine->setValue(table, QStringLiteral("trCamFoc"), tr("camera_focal_lenghth"));
        mEngine->setValue(table, QStringLiteral("vaCamFoc"), QStringLiteral("%1 px").arg(number(terms.focal, 3)));
        mEngine->setValue(table, QStringLiteral("trCamPpx"), QStringLiteral("Cx"));
        mEngine->setValue(table, QStringLiteral("vaCamPpx"), QStringLiteral("%1 px").arg(number(terms.ppx, 3)));
        mEngine->setValue(table, QStringLiteral("trCamPpy"), QStringLiteral("Cy"));
        mEngine->setValue(table, QStringLiteral("vaCamPpy"), QStringLiteral("%1 px").arg(number(terms.ppy, 3)));
        mEngine->setValue(table, QStringLiteral("trCamK1"), QStringLiteral("K1"));
        mEngine->setValue(table, QStringLiteral("vaCamK1"), QString::number(terms.k1, 'g', 6));
        mEngine->setValue(table, QStringLiteral("trCamK2"), QStringLiteral("K2"));
        mEngine->setValue(table, QStringLiteral("vaCamK2"), QString::number(terms.k2, 'g', 6));
        mEngine->setValue(table, QStringLiteral("trCamK3"), QStringLiteral("K3"));
        mEngine->setValue(table, QStringLiteral("vaCamK3"), QString::number(terms.k3, 'g', 6));
        mEngine->setValue(table, QStringLiteral("trCamT1"), QStringLiteral("T1"));
        mEngine->setValue(table, QStringLiteral("vaCamT1"), QString::number(terms.t1, 'g', 6));
        mEngine->setValue(table, QStringLiteral("trCamT2"), QStringLiteral("T2"));
        mEngine->setValue(table, QStringLiteral("vaCamT2"), QString::number(terms.t2, 'g', 6));
        mEngine->emitItem(table);
    }
    mEngine->emitItem(item);
}
