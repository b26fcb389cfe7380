#include "camera/CameraCalibrations.h"

#include "camera/CameraModel.h"
#include "camera/CameraParameters.h"
#include "core/ResourceRegistration.h"

#include <QDir>
#include <QMap>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

QMap<QString, std::shared_ptr<CameraIntrinsicParameters>> &registry()
{
    static QMap<QString, std::shared_ptr<CameraIntrinsicParameters>> calibrations;
    return calibrations;
}

QString textOrNA(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("NA") : text;
}

QString numberOrNaN(double value)
{
    if (value != 0.0 && std::fabs(value) <= std::numeric_limits<double>::max())
        return QString::number(value, 'g', 6);
    return QStringLiteral("NaN");
}

// Equal, or min/max above 0.9 with the orientation the comparison implies
// (a NaN query compares the entry with itself).
bool similar(double entry, double query)
{
    if (entry == query)
        return true;
    const double low = query < entry ? query : entry;
    const double high = entry < query ? query : entry;
    return low / high > 0.9;
}

bool matches(const CameraIntrinsicParameters &entry, const CameraIntrinsicParameters &query)
{
    if (!entry.camera)
        return false;
    if (entry.camera_make != query.camera_make || entry.camera_model != query.camera_model ||
        entry.lens_make != query.lens_make || entry.lens_model != query.lens_model)
        return false;
    if (!similar(entry.focal_length, query.focal_length))
        return false;
    const bool zoomUnknownPair = (entry.digital_zoom_ratio == 0.0 && query.digital_zoom_ratio == 1.0) ||
                                 (entry.digital_zoom_ratio == 1.0 && query.digital_zoom_ratio == 0.0);
    if (!zoomUnknownPair && !similar(entry.digital_zoom_ratio, query.digital_zoom_ratio))
        return false;
    return entry.image_size == query.image_size;
}

} // namespace

QString cameraIdentifier(const CameraIntrinsicParameters &parameters, bool withCameraType)
{
    QString id = QStringLiteral("%1_%2_%3_%4_%5mm_%6x_%7x%8")
                     .arg(textOrNA(parameters.camera_make))
                     .arg(textOrNA(parameters.camera_model))
                     .arg(textOrNA(parameters.lens_make))
                     .arg(textOrNA(parameters.lens_model))
                     .arg(numberOrNaN(parameters.focal_length))
                     .arg(numberOrNaN(parameters.digital_zoom_ratio))
                     .arg(parameters.image_size.width())
                     .arg(parameters.image_size.height());
    if (withCameraType)
        id += QLatin1Char('_') + (parameters.camera ? parameters.camera->typeName() : QStringLiteral("NA"));
    return id;
}

void registerCameraCalibration(std::shared_ptr<CameraIntrinsicParameters> parameters)
{
    if (!parameters)
        return;
    registry().insert(cameraIdentifier(*parameters, false), std::move(parameters));
}

std::shared_ptr<CameraIntrinsicParameters> findBuiltinCalibration(const CameraIntrinsicParameters &query)
{
    for (auto it = registry().cbegin(); it != registry().cend(); ++it)
        if (it.value() && matches(*it.value(), query))
            return it.value();
    return nullptr;
}

bool loadBuiltinCameraCalibrations(const QString &folder)
{
    ensureResourcesRegistered();
    const QStringList files =
        QDir(folder).entryList(QStringList{QStringLiteral("*.Kvcamera")}, QDir::Files, QDir::Name);
    bool allRead = true;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < files.size(); ++i) {
        std::shared_ptr<CameraIntrinsicParameters> parameters
            = readCameraParameters(folder + QLatin1Char('/') + files[i]);
#pragma omp critical(korvenda_camera_calibrations)
        {
            if (parameters)
                registerCameraCalibration(parameters);
            else
                allRead = false;
        }
    }
    return allRead;
}

void clearCameraCalibrations()
{
    registry().clear();
}
