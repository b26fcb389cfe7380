#include "products/report/HolReport.h"

#include "camera/Bundle.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/CameraModel.h"
#include "camera/SensorDatabase.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "model/ImageMetadata.h"
#include "products/report/HolMeasurementsReport.h"
#include "products/report/ReportFrame.h"
#include "products/report/ReportImages.h"
#include "products/report/ReportSupport.h"
#include "products/report/ReportTemplateEngine.h"

#include <cmath>
#include <numeric>

#include <QCoreApplication>

namespace {

const char *const Context = "HolReport";

QString tr(const char *key)
{
    return QCoreApplication::translate(Context, key);
}

} // namespace

HolReport::HolReport(HolmvarenProject *project, Options *options, QObject *parent)
    : QObject(parent), mProject(project), mOptions(options), mEngine(ReportTemplateEngine::create())
{
}

HolReport::~HolReport() = default;

const CsHandler &HolReport::units() const
{
    return mOptions->csHandler ? *mOptions->csHandler : CsHandler::defaultHandler();
}

const Bundle &HolReport::bundle() const
{
    return *mProject->imageSet()->bundle();
}

void HolReport::generate(Approximator::Proxy &progress)
{
    ReportFrame frame(progress, {9, QStringLiteral("-report.docx"), QStringLiteral(":/report/template"), Context},
                      mOptions->name);
    mEngine->compile(frame.templatePath(), frame.compiledPath());
    frame.step();
    mEngine->load(frame.compiledPath());
    frame.step();
    pageFront(frame.folder());
    frame.step();
    pageSurveyData(frame.folder());
    frame.step();
    pageCameraLoc(frame.folder());
    frame.step();
    pageGcPoints(frame.folder());
    frame.step();
    pageDeModel(frame.folder());
    frame.step();
    pageProcParam();
    frame.step();
    mEngine->save(QDir(mOptions->outputFolder).filePath(frame.fileName()));
    frame.step();
}

QString HolReport::cameraName(const QString &make, const QString &model, const QString &noData)
{
    const QString name = (make + QLatin1Char(' ') + model).trimmed();
    return name.isEmpty() ? noData : name;
}

std::vector<HolReport::CameraLine> HolReport::cameraLines(const Bundle &bundle, const QString &noData)
{
    std::vector<CameraLine> lines;
    for (const auto &entry : bundle.intrinsics) {
        const CameraIntrinsicParameters &intrinsic = entry.second;
        CameraLine line;
        line.cameraModel = cameraName(intrinsic.camera_make, intrinsic.camera_model, noData);
        const int width = intrinsic.image_size.width();
        const int height = intrinsic.image_size.height();
        line.resolution = QStringLiteral("%1 × %2").arg(width).arg(height);
        // A focal length of 0 or below is unknown, as everywhere in the bundle.
        const double focal = intrinsic.focal_length;
        line.focalLength = std::isfinite(focal) && focal > 0.0 ? QStringLiteral("%1mm").arg(focal, 0, 'g', -1) : noData;
        const double sensor = sensorWidthFor(intrinsic.camera_model.toUtf8(), intrinsic.camera_make.toUtf8());
        if (!std::isfinite(sensor)) {
            line.sensorSize = noData;
            line.pixelSize = noData;
        } else if (width >= 1) {
            if (height > 0)
                line.sensorSize = QStringLiteral("%1 × %2 mm")
                                      .arg(sensor, 0, 'f', 1)
                                      .arg(sensor / width * height, 0, 'f', 1);
            line.pixelSize = QStringLiteral("%1µm").arg(sensor / width * 1000.0, 0, 'f', 3);
        }
        lines.push_back(line);
    }
    return lines;
}

QString HolReport::captureDate(const HolmvarenImageSet &imageSet, const QString &noData)
{
    const auto &metadata = imageSet.metadata();
    for (const auto &entry : imageSet.bundle()->views) {
        // A view without a metadata record is skipped, not an error.
        const auto found = metadata.find(entry.first);
        if (found == metadata.end() || !found->second || !found->second->info())
            continue;
        const QDateTime &time = found->second->info()->original_datetime;
        if (time.isValid())
            return time.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return noData;
}

void HolReport::pageFront(const QDir &folder)
{
    const QString nd = tr("no_data");
    const CsHandler &handler = units();
    const std::vector<CameraLine> lines = cameraLines(bundle(), nd);
    const QString date = captureDate(*mProject->imageSet(), nd);
    const QString item = QStringLiteral("PageFront");
    const QString logo = copyReportLogo(folder, QStringLiteral("pages-front-logo.png"));
    mEngine->setValue(item, QStringLiteral("imgPageFrontLogo"), logo);
    mEngine->setValue(item, QStringLiteral("trProgName"), tr("software_description"));
    mEngine->setValue(item, QStringLiteral("trProgVer"), tr("software_version"));
    mEngine->setValue(item, QStringLiteral("vaProgVer"), ReportSupport::programVersion());
    mEngine->setValue(item, QStringLiteral("trTitle"), tr("report"));
    mEngine->setValue(item, QStringLiteral("trProject"), tr("project"));
    mEngine->setValue(item, QStringLiteral("vaProjName"), mOptions->name);
    mEngine->setValue(item, QStringLiteral("trDateCapt"), tr("image_acquisition_date"));
    mEngine->setValue(item, QStringLiteral("vaDateCapt"), date);
    mEngine->setValue(item, QStringLiteral("trCameraModel"), tr("camera_model"));
    mEngine->setValue(item, QStringLiteral("trResolution"), tr("camera_resolution"));
    mEngine->setValue(item, QStringLiteral("trFocalLen"), tr("camera_focal_lenghth"));
    mEngine->setValue(item, QStringLiteral("trSensSize"), tr("camera_sensor_size"));
    mEngine->setValue(item, QStringLiteral("trPixelSize"), tr("camera_pixel_size"));
    const QString row = QStringLiteral("LineCamInfo");
    for (const CameraLine &line : lines) {
        mEngine->setValue(row, QStringLiteral("vaCameraModel"), line.cameraModel);
        mEngine->setValue(row, QStringLiteral("vaResolution"), line.resolution);
        mEngine->setValue(row, QStringLiteral("vaFocalLen"), line.focalLength);
        mEngine->setValue(row, QStringLiteral("vaSensSize"), line.sensorSize);
        mEngine->setValue(row, QStringLiteral("vaPixelSize"), line.pixelSize);
        mEngine->emitItem(row);
    }
    const HolmvarenDOF::Ptr &dof = mOptions->orthophoto;
    QString dofImage;
    if (dof) {
        const QString path = folder.filePath(QStringLiteral("pages-front-dof.png"));
        const QImage overview = HolMeasurementsReport::orthophotoOverviewImage(dof);
        ReportSupport::saveImage(overview, path);
        if (!overview.isNull())
            dofImage = path;
    }
    mEngine->setValue(item, QStringLiteral("trOrtophotoSize"), tr("orthophoto_size"));
    mEngine->setValue(item, QStringLiteral("vaOrtophotoSize"),
                      dof ? QStringLiteral("%1 × %2").arg(dof->imageSize().width()).arg(dof->imageSize().height())
                          : nd);
    mEngine->setValue(item, QStringLiteral("trPixelResol"), tr("pixel_resolution"));
    mEngine->setValue(item, QStringLiteral("vaPixelResol"),
                      dof ? ReportSupport::length(dof->resolution(), handler, 3) : nd);
    mEngine->setValue(item, QStringLiteral("imgPageFrontDof"), dofImage);
    mEngine->emitItem(item);
}

void HolReport::pageSurveyData(const QDir &folder)
{
    const Bundle &b = bundle();
    const CsHandler &handler = units();
    const QString nd = tr("no_data");
    const std::vector<CameraLocation> locations = cameraLocations(b);

    // Flying altitude: mean camera height above the median tie-point height.
    QString altitude = nd;
    QString groundResolution = nd;
    if (!locations.empty() && !b.landmarks.empty()) {
        std::vector<double> heights;
        for (const auto &landmark : b.landmarks)
            heights.push_back(landmark.second.position.z());
        std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
        const double ground = heights[heights.size() / 2];
        double sum = 0.0;
        for (const CameraLocation &location : locations)
            sum += location.z - ground;
        const double flying = sum / double(locations.size());
        altitude = ReportSupport::length(flying, handler);
        // Ground sample distance of the first camera with a known sensor and focal length.
        for (const auto &entry : b.intrinsics) {
            const CameraIntrinsicParameters &intrinsic = entry.second;
            const double sensor = sensorWidthFor(intrinsic.camera_model.toUtf8(), intrinsic.camera_make.toUtf8());
            if (std::isfinite(sensor) && intrinsic.focal_length > 0.0 && intrinsic.image_size.width() > 0) {
                const double pixel = sensor / intrinsic.image_size.width();
                groundResolution = ReportSupport::length(flying * pixel / intrinsic.focal_length, handler, 3);
                break;
            }
        }
    }
    std::size_t observations = 0;
    for (const auto &landmark : b.landmarks)
        observations += landmark.second.observations.size();
    const std::size_t oriented = b.countOrientedViews();
    const QString keyPoints =
        oriented ? QString::number(double(observations) / double(oriented), 'f', 0) : nd;
    const bool georeferenced = !b.ground_control_points_prior.empty() || !b.poses_prior.empty();

    std::vector<QPointF> centres;
    for (const CameraLocation &location : locations)
        centres.emplace_back(location.x, location.y);
    const QString path = folder.filePath(QStringLiteral("pages-survey-data-cameras.png"));
    const QImage image = ReportImages::planDots(centres);
    ReportSupport::saveImage(image, path);

    const QString item = QStringLiteral("PageSurveyData");
    mEngine->setValue(item, QStringLiteral("trTitle"), tr("survey_data_title"));
    mEngine->setValue(item, QStringLiteral("trNumImages"), tr("survey_data_number_of_images"));
    mEngine->setValue(item, QStringLiteral("vaNumImages"), QString::number(b.views.size()));
    mEngine->setValue(item, QStringLiteral("trNumMatchImages"), tr("survey_data_number_of_images_registered"));
    mEngine->setValue(item, QStringLiteral("vaNumMatchImages"), QString::number(oriented));
    mEngine->setValue(item, QStringLiteral("trFlyAltitude"), tr("survey_data_flying_altitude"));
    mEngine->setValue(item, QStringLiteral("vaFlyAltitude"), altitude);
    mEngine->setValue(item, QStringLiteral("trNumKeyPoints"), tr("survey_data_number_of_keypoints"));
    mEngine->setValue(item, QStringLiteral("vaNumKeyPoints"), keyPoints);
    mEngine->setValue(item, QStringLiteral("trGndResolution"), tr("survey_data_ground_resolution"));
    mEngine->setValue(item, QStringLiteral("vaGndResolution"), groundResolution);
    mEngine->setValue(item, QStringLiteral("trGeoreferencing"), tr("survey_data_georeferencing"));
    mEngine->setValue(item, QStringLiteral("vaGeoreferencing"), georeferenced ? tr("yes") : tr("no"));
    mEngine->setValue(item, QStringLiteral("imgPageSurveyDataOLI"), image.isNull() ? QString() : path);
    mEngine->emitItem(item);
}

void HolReport::pageDeModel(const QDir &folder)
{
    const CsHandler &handler = units();
    const QString nd = tr("no_data");
    const CsHandler::Unit unit = CsHandler::readableUnit(handler.horizontalUnit(), CsHandler::Metre, CsHandler::Foot);
    const auto &mesh = mOptions->regularGridMesh;
    const auto &cloud = mOptions->pointCloud;

    QString gridResolution = nd;
    QString density = nd;
    QString imagePath;
    if (mesh) {
        gridResolution = ReportSupport::length(mesh->gridCellSize(), handler, 3);
        // Each grid node stands for one cell of the surface.
        const double cell = mesh->gridCellSize() / unit.factor;
        const double area = double(mesh->pointCount()) * cell * cell;
        if (cloud && area > 0.0)
            density = QString::number(double(cloud->pointCount()) / area, 'f', 2) + QLatin1Char(' ') +
                      tr("dem_point_density_per_unit") + QLatin1Char('/') + unit.name + QStringLiteral("²");
        // The surface in plan, grey by height.
        std::vector<QPointF> nodes;
        std::vector<double> heights;
        const Origin &origin = mesh->origin();
        const auto &points = *mesh->points();
        const std::size_t stride = std::max<std::size_t>(1, points.size() / 200000);
        for (std::size_t i = 0; i < points.size(); i += stride) {
            nodes.emplace_back(origin.x + points[i].x, origin.y + points[i].y);
            heights.push_back(origin.z + points[i].z);
        }
        if (!heights.empty()) {
            const auto range = std::minmax_element(heights.begin(), heights.end());
            const double span = std::max(*range.second - *range.first, 1e-9);
            std::vector<QColor> colours;
            for (double h : heights) {
                const int grey = int(40 + 200 * (h - *range.first) / span);
                colours.emplace_back(grey, grey, grey);
            }
            const QImage image = ReportImages::planDots(nodes, colours);
            const QString path = folder.filePath(QStringLiteral("pages-de-model-dem.png"));
            ReportSupport::saveImage(image, path);
            if (!image.isNull())
                imagePath = path;
        }
    }

    const QString item = QStringLiteral("PageDeModel");
    mEngine->setValue(item, QStringLiteral("trTitle"), tr("dem_title"));
    mEngine->setValue(item, QStringLiteral("trGridResolution"), tr("dem_grid_resolution"));
    mEngine->setValue(item, QStringLiteral("vaGridResolution"), gridResolution);
    mEngine->setValue(item, QStringLiteral("trAvgPointDensity"), tr("dem_average_point_density"));
    mEngine->setValue(item, QStringLiteral("vaAvgPointDensity"), density);
    mEngine->setValue(item, QStringLiteral("imgPageDeModelDEM"), imagePath);
    mEngine->emitItem(item);
}
