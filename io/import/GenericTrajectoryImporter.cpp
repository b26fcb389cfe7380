#include "io/import/GenericTrajectoryImporter.h"

#include "core/TimeStamp.h"
#include "model/HolmvarenTrajectory.h"

#include <QDebug>
#include <QFileInfo>

#include <limits>
#include <stdexcept>

namespace {

using T = GenericTrajectoryImporter;

QVariant typeValue(T::TrajectoryColumnType type)
{
    return QVariant::fromValue(type);
}

const char *text(bool value)
{
    return value ? "true" : "false";
}

// The absolute kind a first time value v belongs to: the latest reading of v
// (standard GPS, adjusted GPS, UTC) that is not in the future; NONE when all are.
T::TrajectoryColumnType detectAbsoluteKind(double v)
{
    const double now = TimeStamp::now(TimeStamp::Unix);
    const struct
    {
        TimeStamp::Scale scale;
        T::TrajectoryColumnType kind;
    } readings[] = {{TimeStamp::StandardGps, T::TIME_STANDARD_GPS},
                    {TimeStamp::AdjustedStandardGps, T::TIME_ADJUSTED_STANDARD_GPS},
                    {TimeStamp::Unix, T::TIME_UTC_}};
    T::TrajectoryColumnType kind = T::NONE;
    double bound = std::numeric_limits<double>::lowest();
    for (const auto &r : readings) {
        const double unix = TimeStamp{v, r.scale}.convertTo(TimeStamp::Unix);
        if (unix < now && unix > bound) {
            bound = unix;
            kind = r.kind;
        }
    }
    return kind;
}

} // namespace

GenericTrajectoryImporter::GenericTrajectoryImporter(HolmvarenTrajectory *trajectory, QObject *parent)
    : DsvImporter(parent)
    , mTrajectory(trajectory)
{
}

GenericTrajectoryImporter::~GenericTrajectoryImporter() = default;

const ImportLocation::Columns &GenericTrajectoryImporter::locationColumns()
{
    static const ImportLocation::Columns columns = [] {
        ImportLocation::Columns c = ImportLocation::makeColumns(
            POSITION_X, POSITION_Y, POSITION_Z, POSITION_LAT_DEGREES, POSITION_LON_DEGREES, POSITION_ALT,
            POSITION_EASTING, POSITION_WESTING, POSITION_NORTHING, POSITION_SOUTHING, POSITION_ELEVATION);
        c.latRadians = typeValue(POSITION_LAT_RADIANS);
        c.lonRadians = typeValue(POSITION_LON_RADIANS);
        return c;
    }();
    return columns;
}

void GenericTrajectoryImporter::settingsChanged()
{
    emit projectionsChanged();
}

void GenericTrajectoryImporter::resetToDefaults()
{
    setTextDelimiter(QStringLiteral(" "));
    setConsecutiveDelimitersAsOne(true);
    clearColumnTypes();
    setColumnType(0, typeValue(TIME_AUTO));
    setColumnType(1, typeValue(POSITION_LAT_DEGREES));
    setColumnType(2, typeValue(POSITION_LON_DEGREES));
    setColumnType(3, typeValue(POSITION_ALT));
}

bool GenericTrajectoryImporter::canImport() const
{
    if (previewLines().isEmpty())
        return false;
    if (!exactlyOne({has(TIME_AUTO), has(TIME_RELATIVE), has(TIME_STANDARD_GPS), has(TIME_ADJUSTED_STANDARD_GPS),
                     has(TIME_UTC_)}))
        return false;

    const bool degrees = has(POSITION_LAT_DEGREES) || has(POSITION_LON_DEGREES);
    const bool radians = has(POSITION_LAT_RADIANS) || has(POSITION_LON_RADIANS);
    const bool cartesian = has(POSITION_X) || has(POSITION_Y) || has(POSITION_Z);
    const bool planar = has(POSITION_EASTING) || has(POSITION_NORTHING) || has(POSITION_SOUTHING)
        || has(POSITION_WESTING) || has(POSITION_ELEVATION);
    if (!exactlyOne({degrees, radians, cartesian, planar}))
        return false;

    const bool geographicSettings = hasSourceCrs() && isSourceGeographic() && hasTargetCrs();
    const bool planarSettings = !hasSourceCrs() || isSourceProjected();
    const bool degreesComplete =
        has(POSITION_LAT_DEGREES) && has(POSITION_LON_DEGREES) && has(POSITION_ALT) && geographicSettings;
    const bool radiansComplete =
        has(POSITION_LAT_RADIANS) && has(POSITION_LON_RADIANS) && has(POSITION_ALT) && geographicSettings;
    const bool cartesianComplete = has(POSITION_X) && has(POSITION_Y) && has(POSITION_Z) && planarSettings;
    const bool planarComplete = exactlyOne({has(POSITION_EASTING), has(POSITION_WESTING)})
        && exactlyOne({has(POSITION_NORTHING), has(POSITION_SOUTHING)}) && has(POSITION_ELEVATION)
        && planarSettings;
    return exactlyOne({degreesComplete, radiansComplete, cartesianComplete, planarComplete});
}

GenericTrajectoryImporter::TimeGetter GenericTrajectoryImporter::getTimeGetter() const
{
    const TrajectoryColumnType kinds[] = {TIME_AUTO, TIME_RELATIVE, TIME_STANDARD_GPS, TIME_ADJUSTED_STANDARD_GPS,
                                          TIME_UTC_};
    TrajectoryColumnType kind = NONE;
    int column = -1;
    for (const auto candidate : kinds) {
        column = columnOfType(typeValue(candidate));
        if (column >= 0) {
            kind = candidate;
            break;
        }
    }
    if (column < 0)
        throw std::runtime_error("No appropriate getter for point time");

    const auto holder = std::make_shared<TrajectoryColumnType>(kind);
    return [holder, column](const QStringList &cells, double &time, bool &relative) {
        if (column >= cells.size())
            return false;
        bool ok = false;
        time = cells.at(column).toDouble(&ok);
        if (!ok) {
            time = 0.0;
            return false;
        }
        if (*holder == TIME_AUTO)
            *holder = time < HolmvarenTrajectory::SecondsPerWeek ? TIME_RELATIVE : detectAbsoluteKind(time);
        relative = false;
        switch (*holder) {
        case TIME_RELATIVE:
            relative = true;
            return true;
        case TIME_STANDARD_GPS:
            time = TimeStamp{time, TimeStamp::StandardGps}.convertTo(TimeStamp::AdjustedStandardGps);
            return true;
        case TIME_ADJUSTED_STANDARD_GPS:
            return true;
        case TIME_UTC_:
            time = TimeStamp{time, TimeStamp::Unix}.convertTo(TimeStamp::AdjustedStandardGps);
            return true;
        default:
            return false;
        }
    };
}

ImportLocation::VectorGetter GenericTrajectoryImporter::getLocationGetter(const HolmvarenCRS::Operation &operation,
                                                                          const std::shared_ptr<CsHandler> &handler,
                                                                          bool asIs) const
{
    auto getter = ImportLocation::makeGetter(*this, locationColumns(), operation, handler, asIs);
    if (!getter)
        throw std::runtime_error("No appropriate getter for point location");
    return ImportLocation::toVectorGetter(std::move(getter));
}

DsvImporter::ImportStatus GenericTrajectoryImporter::import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const
{
    const auto collector = ImportLocation::makeAreaCollector(*this, [this] {
        return ImportLocation::makeGetter(*this, locationColumns(), HolmvarenCRS::Operation(), nullptr, true);
    });
    const auto handlers = beginImport(collector, crs);
    if (!handlers)
        return Error;

    const TimeGetter timeGetter = getTimeGetter();
    const auto locationGetter = getLocationGetter(handlers->operation, handlers->csHandler, false);

    HolmvarenTrajectory &trajectory = *mTrajectory;
    trajectory.name = QFileInfo(fileName()).completeBaseName();
    trajectory.notifyNameChanged();
    if (!trajectory.rendered) {
        trajectory.rendered = true;
        trajectory.notifyRenderChanged();
    }

    std::vector<HolmvarenTrajectory::Point> points;
    std::optional<bool> relativeFlag;
    const ImportStatus status = readLines(
        [&](const QStringList &cells) {
            double time = 0.0;
            bool relative = false;
            Eigen::Vector3d position;
            const bool timeOk = timeGetter(cells, time, relative);
            const bool locationOk = locationGetter(cells, position);
            if (!(timeOk && locationOk)) {
                qDebug() << "operator()" << 124 << "Line:" << cells;
                qDebug() << "operator()" << 125 << "Error" << text(timeOk) << text(locationOk);
                return Error;
            }
            points.push_back({time, position.x(), position.y(), position.z()});
            if (!relativeFlag)
                relativeFlag = relative;
            return Success;
        },
        &proxy);

    trajectory.addPoints(points);
    if (relativeFlag)
        trajectory.setTimeIsRelative(*relativeFlag);
    return status;
}
