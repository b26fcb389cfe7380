#pragma once

#include "crs/CrsFileNames.h"
#include "crs/HolmvarenCRSOperation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CsHandler;

namespace CrsUtils {

// Converts three values in place; false when an output is not finite.
using InPlaceConverter = std::function<bool(double &, double &, double &)>;
// Converts three inputs into three outputs; false when an output is not finite.
using InOutConverter = std::function<bool(double, double, double, double &, double &, double &)>;

// folder + separator + "proj", unchecked.
QString crsDataSubfolder(const QString &folder);
// "proj" beside the executable (read-only data).
QString applicationCrsDataFolder();
// "proj" in the writable application-local data location (downloaded grids).
QString crsDataFolder();
// Where a downloaded grid file goes: crsDataFolder, the separator and the
// name; empty when the name is not a plain file name.
QString crsDataFilePath(const QString &fileName);
// PROJ's own data folder holding proj.db (PROJ_DATA when set, else the
// folder of the installed PROJ).
QString systemCrsDataFolder();
// Start-up: registers the program's folder, the per-user folder (created
// when missing) and PROJ's own folder as data search paths, in that order.
void registerCrsDataFolders();

// "<name> — <AUTHORITY:CODE>" (components joined by " + "), a bound CRS named
// by its base.
QString displayName(const HolmvarenCRS &crs);

// Reads a UTF-8 tab-separated file (resources included): one row per
// non-empty line, runs of tabs as one separator, fields trimmed.
QList<QStringList> readTsvFile(const QString &path);

namespace GenericImporter {

// Easting, northing, up in the source axes' units into project metres.
// Between two projected CRSs it runs the operation (throwing
// std::runtime_error when PROJ cannot instantiate it, on each call);
// otherwise it converts through the handler.
InPlaceConverter createEastingNorthingUpConverter(const HolmvarenCRS::Operation &operation,
                                                  const std::shared_ptr<CsHandler> &handler);
// Longitude, latitude, altitude of a geographic source into project metres;
// any other pair throws std::logic_error when called.
InOutConverter createLongitudeLatitudeAltitudeConverter(const HolmvarenCRS::Operation &operation);

} // namespace GenericImporter

namespace Gui {

// Project coordinates into WGS 84 longitude, latitude (degrees) and
// ellipsoidal height; fails with NaN outputs when no operation exists.
InOutConverter createToWgs84LongitudeLatitudeAltitudeConverter(const HolmvarenCRS &crs);

} // namespace Gui

} // namespace CrsUtils
