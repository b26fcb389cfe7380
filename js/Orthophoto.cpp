#include "js/Orthophoto.h"

#include "io/raster/OrthophotoFiles.h"
#include "io/raster/RasterFormats.h"
#include "js/ClipSupport.h"
#include "js/Project.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "js/WrapperSupport.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenProject.h"

#include <QFileInfo>
#include <QJSEngine>

#include <cmath>
#include <stdexcept>

namespace Holmvaren::js {

Orthophoto::Orthophoto(Project *project, const std::shared_ptr<HolmvarenDOF> &orthophoto, QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenDOF>(project, orthophoto)
{
}

QString Orthophoto::getName() const
{
    return rawObjectName(*this);
}

void Orthophoto::setName(const QString &name)
{
    renameObject(*this, name);
}

QJSValue Orthophoto::getSize() const
{
    const auto orthophoto = lockOrRaise(this, *this);
    QJSEngine *engine = qjsEngine(this);
    if (!orthophoto || !engine)
        return QJSValue();
    QJSValue size = engine->newObject();
    size.setProperty(QStringLiteral("width"), static_cast<double>(orthophoto->width()));
    size.setProperty(QStringLiteral("height"), static_cast<double>(orthophoto->height()));
    return size;
}

QJSValue Orthophoto::getResolution() const
{
    const auto orthophoto = lockOrRaise(this, *this);
    return orthophoto ? QJSValue(std::abs(orthophoto->worldInfo().scale.x())) : QJSValue();
}

QJSValue Orthophoto::getRect() const
{
    const auto orthophoto = lockOrRaise(this, *this);
    QJSEngine *engine = qjsEngine(this);
    if (!orthophoto || !engine)
        return QJSValue();
    const OrthophotoWorldInfo &info = orthophoto->worldInfo();
    // The origin is the centre of the top-left pixel: the edges lie half a pixel out.
    const double xPerColumn = info.scale.x(), yPerRow = info.scale.y();
    const double xPerRow = info.skew.x(), yPerColumn = info.skew.y();
    QJSValue rect = engine->newObject();
    rect.setProperty(QStringLiteral("x"), info.position.x() - 0.5 * std::hypot(xPerColumn, xPerRow));
    rect.setProperty(QStringLiteral("y"), info.position.y() + 0.5 * std::hypot(yPerRow, yPerColumn));
    rect.setProperty(QStringLiteral("width"), xPerColumn * static_cast<double>(orthophoto->width()));
    rect.setProperty(QStringLiteral("height"), -yPerRow * static_cast<double>(orthophoto->height()));
    return rect;
}

namespace {

// A new format for path's suffix with the script's choices; a world file always.
template <typename Format>
std::shared_ptr<LoadSaveFormat<HolmvarenDOF>> rasterFormat(const std::optional<bool> &split,
                                                           const std::optional<double> &maxTileSize)
{
    auto format = std::make_shared<Format>();
    if (split)
        format->split = *split;
    if (maxTileSize)
        format->maxTileSize = *maxTileSize >= 2147483647.0 ? 2147483647 : static_cast<int>(*maxTileSize);
    format->extras = ImageLoadSaveFormatUtils::DofExtras::WorldFile;
    return format;
}

} // namespace

bool Orthophoto::save(const QString &path)
{
    return save(path, QJSValue());
}

bool Orthophoto::save(const QString &path, const QJSValue &options)
{
    return guarded(this, [&] {
        const auto orthophoto = lockOrRaise(this, *this);
        if (!orthophoto)
            return false;
        ScriptOptions reader(this, options);
        std::optional<bool> split;
        std::optional<double> maxTileSize;
        reader.read(QStringLiteral("split"), split);
        reader.read(QStringLiteral("maxTileSize"), maxTileSize, 1.0);
        if (!reader.ok())
            return false;
        const QString suffix = QFileInfo(path).suffix().toLower();
        std::shared_ptr<LoadSaveFormat<HolmvarenDOF>> format;
        if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
            format = rasterFormat<JPGLoadSaveFormat>(split, maxTileSize);
        else if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
            format = rasterFormat<TIFLoadSaveFormat<HolmvarenDOF>>(split, maxTileSize);
        else if (suffix == QLatin1String("png"))
            format = rasterFormat<PNGLoadSaveFormat>(split, maxTileSize);
        else
            throw std::invalid_argument("DOF save - Unsupported format");
        ScriptProgress progress;
        saveOrthophoto(format, *orthophoto, path, &progress.proxy, project()->coordinateHandler());
        return true;
    });
}

QJSValue Orthophoto::extract(const QJSValue &options)
{
    return guarded(this, [&] {
        const auto orthophoto = lockOrRaise(this, *this);
        if (!orthophoto)
            return QJSValue();
        ScriptOptions reader(this, options);
        double x = 0, y = 0, width = 0, height = 0, resolution = 0;
        NumberBounds pixels(1.0);
        pixels.maximum = 2147483647.0;
        reader.require(QStringLiteral("x"), x, {});
        reader.require(QStringLiteral("y"), y, {});
        reader.require(QStringLiteral("width"), width, pixels);
        reader.require(QStringLiteral("height"), height, pixels);
        reader.require(QStringLiteral("resolution"), resolution, NumberBounds::above(0.0));
        if (!reader.ok())
            return QJSValue();
        const HolmvarenDOF::Ptr extracted =
            DofManipulation::extract(*orthophoto, QPointF(x, y),
                                     QSize(static_cast<int>(width), static_cast<int>(height)), resolution);
        if (!extracted)
            return QJSValue();
        project()->lock()->addDof(extracted);
        QJSEngine *engine = qjsEngine(this);
        Orthophoto *wrapper = project()->getFromRawData(extracted);
        return engine && wrapper ? engine->newQObject(wrapper) : QJSValue();
    });
}

void Orthophoto::remove()
{
    removeFromProject(this, *this, &HolmvarenProject::removeDofs);
}

QJSValue Orthophoto::clip(const QJSValue &boundary)
{
    return clipObject(this, *this, boundary, &HolmvarenProject::addDof);
}

} // namespace Holmvaren::js
