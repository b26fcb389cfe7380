#include "io/raster/OrthophotoFiles.h"

#include "camera/TiffHandler.h"
#include "core/Approximator.h"
#include "io/raster/RasterFormats.h"
#include "model/LoadSaveCalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <geotiffio.h>
#include <geokeys.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <cmath>
#include <stdexcept>

namespace {

// The georeference of the GeoTIFF tags; false when the file has none.
bool readTiffTags(OrthophotoWorldInfo &info, const QString &path)
{
    TIFFReadHandler handle(path, true, "r");
    if (!handle.isValid())
        return false;
    uint16_t tieCount = 0, scaleCount = 0;
    double *tie = nullptr;
    double *scale = nullptr;
    if (!TIFFGetField(handle.tiff(), TIFFTAG_GEOTIEPOINTS, &tieCount, &tie) ||
        !TIFFGetField(handle.tiff(), TIFFTAG_GEOPIXELSCALE, &scaleCount, &scale))
        return false;
    // Shorter tags than a tie point and two scales hold no georeference.
    if (!tie || !scale || tieCount < 6 || scaleCount < 2)
        return false;
    unsigned short rasterType = RasterPixelIsArea;
    const bool hasType = GTIFKeyGet(handle.gtif(), GTRasterTypeGeoKey, &rasterType, 0, 1) == 1;
    info.scale = {scale[0], -scale[1]};
    info.skew = {0.0, 0.0};
    if (!hasType || rasterType == RasterPixelIsArea)
        info.position = {tie[3] + scale[0] / 2.0, tie[4] - scale[1] / 2.0};
    else
        info.position = {tie[3], tie[4]};
    info.planeU = {1.0, 0.0, 0.0};
    info.planeV = {0.0, 1.0, 0.0};
    info.planeNormal = {0.0, 0.0, 1.0};
    info.planeOffset = 0.0;
    return true;
}

void checkPixelSize(const OrthophotoWorldInfo &info)
{
    if (!(info.scale.x() != 0.0 && info.scale.y() != 0.0 && std::isfinite(info.scale.x()) &&
          std::isfinite(info.scale.y()) && std::isfinite(info.position.x()) && std::isfinite(info.position.y())))
        throw std::runtime_error("World Info could not be loaded");
}

bool endsWith(const QString &path, const char *suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

} // namespace

void readOrthophotoWorldInfo(OrthophotoWorldInfo &info, const QString &path, bool isTiff)
{
    if (isTiff && readTiffTags(info, path)) {
        checkPixelSize(info);
        return;
    }
    QFile file(worldFilePath(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("World Info could not be loaded");
    const QStringList words =
        QString::fromLatin1(file.read(64 * 1024)).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // A number that does not read counts as 0.
    double values[6] = {};
    for (int i = 0; i < 6 && i < words.size(); ++i)
        values[i] = words[i].toDouble();
    OrthophotoWorldInfo read = info;
    read.scale = {values[0], values[3]};
    read.skew = {values[2], values[1]};
    read.position = {values[4], values[5]};
    if (!(read.skew.x() == 0.0) || !(read.skew.y() == 0.0))
        throw std::runtime_error("Orthophoto skew is not supported.");
    checkPixelSize(read);
    info = read;
}

std::shared_ptr<LoadSaveFormat<HolmvarenDOF>> orthophotoFormatForFile(const QString &path)
{
    if (endsWith(path, "jpg") || endsWith(path, "jpeg")) {
        auto format = std::make_shared<JPGLoadSaveFormat>();
        readOrthophotoWorldInfo(format->worldInfo, path, false);
        return format;
    }
    if (endsWith(path, "tif") || endsWith(path, "tiff")) {
        auto format = std::make_shared<TIFLoadSaveFormat<HolmvarenDOF>>();
        readOrthophotoWorldInfo(format->worldInfo, path, true);
        return format;
    }
    if (endsWith(path, "png")) {
        auto format = std::make_shared<PNGLoadSaveFormat>();
        readOrthophotoWorldInfo(format->worldInfo, path, false);
        return format;
    }
    throw std::invalid_argument("DOF load - Unsupported format");
}

LoadSaveResult saveOrthophoto(const std::shared_ptr<LoadSaveFormat<HolmvarenDOF>> &format,
                              const HolmvarenDOF &orthophoto, const QString &path, Approximator::Proxy *progress,
                              const CsHandler &handler)
{
    if (progress)
        Q_EMIT progress->statusChanged(false, QCoreApplication::translate("HolmvarenDOF", "saving_dof"));
    return saveThroughFormat(format, orthophoto, path, progress, handler);
}

void loadOrthophoto(const std::shared_ptr<LoadSaveFormat<HolmvarenDOF>> &format, HolmvarenDOF::Ptr &orthophoto,
                    const QString &path, Approximator::Proxy *progress, const CsHandler &handler)
{
    if (progress)
        Q_EMIT progress->statusChanged(false, QCoreApplication::translate("HolmvarenDOF", "loading_dof"));
    if (!QFileInfo::exists(path))
        throw std::runtime_error("Can't load DOF, missing files");
    LoadSaveOptions options = makeLoadSaveOptions(path, progress, handler);
    HolmvarenDOF::Ptr loaded = orthophoto;
    throwOnLoadSaveError(format->load(options, loaded));
    if (!loaded)
        throw std::invalid_argument("DOF load - no orthophoto");
    loaded->setGenerated(false);
    loaded->name = QFileInfo(path).completeBaseName();
    loaded->notifyNameChanged();
    orthophoto = loaded;
}
