#include "io/import/GenericTelemetryImporter.h"

#include "core/NumericHelpers.h"
#include "core/Rotations.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenImageSet.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using T = GenericTelemetryImporter;

QVariant typeValue(T::TelemetryColumnType type)
{
    return QVariant::fromValue(type);
}

bool readCell(const QStringList &cells, int column, double &value)
{
    return column < cells.size() && ImportLocation::parseDouble(cells.at(column), value);
}

// Reads three cells, each scaled by its factor.
T::TripleGetter tripleReader(int first, int second, int third, double firstFactor = 1.0, double secondFactor = 1.0,
                             double thirdFactor = 1.0)
{
    return [=](const QStringList &cells, double &a, double &b, double &c) {
        if (!readCell(cells, first, a) || !readCell(cells, second, b) || !readCell(cells, third, c))
            return false;
        a *= firstFactor;
        b *= secondFactor;
        c *= thirdFactor;
        return true;
    };
}

T::ValueGetter valueReader(int column, double factor)
{
    if (column < 0)
        return T::ValueGetter();
    return [column, factor](const QStringList &cells, double &value) {
        if (!readCell(cells, column, value))
            return false;
        value *= factor;
        return true;
    };
}

double horizontalFactor(const std::shared_ptr<CsHandler> &handler)
{
    return handler ? handler->horizontalUnit().factor : 1.0;
}

double verticalFactor(const std::shared_ptr<CsHandler> &handler)
{
    return handler ? handler->verticalUnit().factor : 1.0;
}

// The last path component after the last "/", lower-cased.
QString imageKey(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLower();
}

} // namespace

GenericTelemetryImporter::GenericTelemetryImporter(HolmvarenImageSet *imageSet, QObject *parent)
    : DsvImporter(parent)
    , mImageSet(imageSet)
{
}

GenericTelemetryImporter::~GenericTelemetryImporter() = default;

const ImportLocation::Columns &GenericTelemetryImporter::locationColumns()
{
    static const ImportLocation::Columns columns = [] {
        ImportLocation::Columns c;
        c.x = typeValue(X);
        c.y = typeValue(Y);
        c.z = typeValue(Z);
        c.lat = typeValue(LAT);
        c.lon = typeValue(LON);
        c.alt = typeValue(ALT);
        return c;
    }();
    return columns;
}

int GenericTelemetryImporter::columnOf(TelemetryColumnType type) const
{
    return columnOfType(typeValue(type));
}

void GenericTelemetryImporter::settingsChanged()
{
    emit projectionsChanged();
}

void GenericTelemetryImporter::setSensorOffset(double x, double y, double z, double yawRelative,
                                               double pitchRelative, double rollRelative)
{
    mHasSensorOffset = true;
    mSensorOffset = {x, y, z, yawRelative, pitchRelative, rollRelative};
}

void GenericTelemetryImporter::resetSensorOffset()
{
    mHasSensorOffset = false;
    mSensorOffset = {};
}

void GenericTelemetryImporter::clear()
{
    resetSensorOffset();
    DsvImporter::clear();
}

void GenericTelemetryImporter::resetToDefaults()
{
    resetSensorOffset();
    setTextDelimiter(QStringLiteral(" "));
    setConsecutiveDelimitersAsOne(true);
    clearColumnTypes();
    setColumnType(0, typeValue(IMAGE));
    setColumnType(1, typeValue(LAT));
    setColumnType(2, typeValue(LON));
    setColumnType(3, typeValue(ALT));
}

bool GenericTelemetryImporter::canImport() const
{
    if (previewLines().isEmpty())
        return false;
    if (!exactlyOne({has(IMAGE), has(ID_0_BASED), has(ID_1_BASED)}))
        return false;

    const bool anyLocation = has(X) || has(Y) || has(Z) || has(LAT) || has(LON) || has(ALT);
    const bool locationOk = anyLocation ? ImportLocation::isAcceptable(*this, *this, locationColumns())
                                        : !hasSourceCrs() || isSourceGeographic() || isSourceProjected();
    if (!locationOk || hasTargetCrs() != hasSourceCrs())
        return false;

    const bool ypr = has(YAW) && has(PITCH) && has(ROLL);
    const bool anyYpr = has(YAW) || has(PITCH) || has(ROLL);
    const bool relative = has(YAW_RELATIVE) && has(PITCH_RELATIVE) && has(ROLL_RELATIVE);
    const bool anyRelative = has(YAW_RELATIVE) || has(PITCH_RELATIVE) || has(ROLL_RELATIVE);
    const bool opk = has(OMEGA) && has(PHI) && has(KAPPA);
    const bool anyOpk = has(OMEGA) || has(PHI) || has(KAPPA);
    const bool rotationOk = (!anyYpr && !anyRelative && !anyOpk) || (opk && !anyYpr && !anyRelative)
        || (ypr && !anyRelative && !anyOpk) || (ypr && relative && !anyOpk);
    if (!rotationOk)
        return false;

    const bool xyzPrec = has(X_PREC) && has(Y_PREC) && has(Z_PREC);
    const bool anyXyzPrec = has(X_PREC) || has(Y_PREC) || has(Z_PREC);
    const bool hvPrec = has(HORIZONTAL_PREC) && has(VERTICAL_PREC);
    const bool anyHvPrec = has(HORIZONTAL_PREC) || has(VERTICAL_PREC);
    const bool precisionOk = (!anyXyzPrec && !anyHvPrec) || (xyzPrec && !anyHvPrec) || (hvPrec && !anyXyzPrec);
    if (!precisionOk)
        return false;

    const bool speedOk = (!has(X_SPEED) && !has(Y_SPEED) && !has(Z_SPEED)) || (has(X_SPEED) && has(Y_SPEED));
    const int angular = int(has(X_ANGULAR_SPEED)) + int(has(Y_ANGULAR_SPEED)) + int(has(Z_ANGULAR_SPEED));
    return speedOk && (angular == 0 || angular == 3);
}

GenericTelemetryImporter::IdGetter GenericTelemetryImporter::getIdGetter() const
{
    const Bundle &bundle = *mImageSet->bundle();
    if (has(IMAGE)) {
        const int column = columnOf(IMAGE);
        QHash<QString, unsigned long> names;
        for (const auto &[id, view] : bundle.views)
            names.insert(imageKey(view.image_path), static_cast<unsigned long>(id));
        return [column, names = std::move(names)](const QStringList &cells, unsigned long &viewId) {
            if (column >= cells.size())
                return false;
            const auto found = names.constFind(imageKey(cells.at(column)));
            if (found == names.constEnd())
                return false;
            viewId = found.value();
            return true;
        };
    }
    if (!has(ID_0_BASED) && !has(ID_1_BASED))
        throw std::runtime_error("No appropriate getter for image id");
    const bool zeroBased = has(ID_0_BASED);
    const int column = columnOf(zeroBased ? ID_0_BASED : ID_1_BASED);
    std::vector<unsigned long> ids;
    ids.reserve(bundle.views.size());
    for (const auto &entry : bundle.views)
        ids.push_back(static_cast<unsigned long>(entry.first));
    return [column, zeroBased, ids = std::move(ids)](const QStringList &cells, unsigned long &viewId) {
        if (column >= cells.size())
            return false;
        bool ok = false;
        long n = cells.at(column).toLong(&ok, 10);
        if (!ok)
            return false;
        if (!zeroBased)
            --n;
        if (n < 0 || n >= static_cast<long>(ids.size()))
            return false;
        viewId = ids[static_cast<std::size_t>(n)];
        return true;
    };
}

ImportLocation::Getter GenericTelemetryImporter::getLocationGetter(const HolmvarenCRS::Operation &operation,
                                                                   const std::shared_ptr<CsHandler> &handler,
                                                                   bool asIs) const
{
    return ImportLocation::makeGetter(*this, locationColumns(), operation, handler, asIs);
}

GenericTelemetryImporter::TripleGetter GenericTelemetryImporter::getRotationGetter() const
{
    if (has(YAW) && has(PITCH) && has(ROLL))
        return tripleReader(columnOf(YAW), columnOf(PITCH), columnOf(ROLL));
    if (!(has(OMEGA) && has(PHI) && has(KAPPA)))
        return TripleGetter();
    const auto read = tripleReader(columnOf(OMEGA), columnOf(PHI), columnOf(KAPPA));
    return [read](const QStringList &cells, double &yaw, double &pitch, double &roll) {
        double omega = 0.0;
        double phi = 0.0;
        double kappa = 0.0;
        if (!read(cells, omega, phi, kappa))
            return false;
        omegaPhiKappaToYawPitchRoll(omega, phi, kappa, yaw, pitch, roll);
        return true;
    };
}

GenericTelemetryImporter::TripleGetter GenericTelemetryImporter::getPrecisionGetter() const
{
    if (has(HORIZONTAL_PREC) && has(VERTICAL_PREC))
        return tripleReader(columnOf(HORIZONTAL_PREC), columnOf(HORIZONTAL_PREC), columnOf(VERTICAL_PREC));
    if (has(X_PREC) && has(Y_PREC) && has(Z_PREC))
        return tripleReader(columnOf(X_PREC), columnOf(Y_PREC), columnOf(Z_PREC));
    return TripleGetter();
}

GenericTelemetryImporter::ValueGetter
GenericTelemetryImporter::getRelativeHeightGetter(const std::shared_ptr<CsHandler> &handler) const
{
    return valueReader(columnOf(RELATIVE_HEIGHT), verticalFactor(handler));
}

GenericTelemetryImporter::TripleGetter
GenericTelemetryImporter::getSpeedGetter(const std::shared_ptr<CsHandler> &handler) const
{
    if (!(has(X_SPEED) && has(Y_SPEED)))
        return TripleGetter();
    const double horizontal = horizontalFactor(handler);
    if (has(Z_SPEED))
        return tripleReader(columnOf(X_SPEED), columnOf(Y_SPEED), columnOf(Z_SPEED), horizontal, horizontal,
                            verticalFactor(handler));
    const int xColumn = columnOf(X_SPEED);
    const int yColumn = columnOf(Y_SPEED);
    return [xColumn, yColumn, horizontal](const QStringList &cells, double &x, double &y, double &z) {
        if (!readCell(cells, xColumn, x) || !readCell(cells, yColumn, y))
            return false;
        x *= horizontal;
        y *= horizontal;
        z = 0.0;
        return true;
    };
}

GenericTelemetryImporter::TripleGetter GenericTelemetryImporter::getAngularSpeedGetter() const
{
    if (!(has(X_ANGULAR_SPEED) && has(Y_ANGULAR_SPEED) && has(Z_ANGULAR_SPEED)))
        return TripleGetter();
    return tripleReader(columnOf(X_ANGULAR_SPEED), columnOf(Y_ANGULAR_SPEED), columnOf(Z_ANGULAR_SPEED));
}

GenericTelemetryImporter::ValueGetter GenericTelemetryImporter::getSensorReadoutTimeGetter() const
{
    return valueReader(columnOf(SENSOR_READOUT_TIME), 1.0);
}

GenericTelemetryImporter::ValueGetter
GenericTelemetryImporter::getTargetDistanceGetter(const std::shared_ptr<CsHandler> &handler) const
{
    const ValueGetter read = valueReader(columnOf(TARGET_DISTANCE), verticalFactor(handler));
    if (!read)
        return read;
    return [read](const QStringList &cells, double &distance) {
        if (!read(cells, distance))
            return false;
        if (!(distance > 0.0))
            distance = std::numeric_limits<double>::quiet_NaN();
        return true;
    };
}

DsvImporter::ImportStatus GenericTelemetryImporter::import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const
{
    const auto collector = ImportLocation::makeAreaCollector(
        *this, [this] { return getLocationGetter(HolmvarenCRS::Operation(), nullptr, true); });
    const auto handlers = beginImport(collector, crs);
    if (!handlers)
        return Error;

    const auto &csHandler = handlers->csHandler;
    const IdGetter idGetter = getIdGetter();
    const auto locationGetter = getLocationGetter(handlers->operation, csHandler, false);
    const TripleGetter rotationGetter = getRotationGetter();
    const TripleGetter precisionGetter = getPrecisionGetter();
    const ValueGetter relativeHeightGetter = getRelativeHeightGetter(csHandler);
    const TripleGetter speedGetter = getSpeedGetter(csHandler);
    const TripleGetter angularSpeedGetter = getAngularSpeedGetter();
    const ValueGetter readoutTimeGetter = getSensorReadoutTimeGetter();
    const ValueGetter targetDistanceGetter = getTargetDistanceGetter(csHandler);

    Bundle &bundle = *mImageSet->bundle();
    // Lines work on copies; the bundle sees the result only after the loop.
    std::map<Bundle::Id, PosePrior> priors = bundle.poses_prior;
    const bool withOffset = mHasSensorOffset;
    const auto offset = mSensorOffset;

    const ImportStatus status = readLines(
        [&](const QStringList &cells) {
            unsigned long viewId = 0;
            if (!idGetter(cells, viewId))
                return Error;
            const Bundle::Id poseId = bundle.views.at(viewId).id_pose;
            const auto existing = priors.find(poseId);
            PosePrior prior = existing != priors.end() ? existing->second : PosePrior();
            prior.viewId = poseId;
            if (withOffset)
                prior.setOffset(offset[0], offset[1], offset[2], offset[3], offset[4], offset[5]);

            bool ok = true;
            const auto run = [&ok](const auto &getter, auto &&...outputs) {
                if (getter)
                    ok = getter(outputs...) && ok;
                return bool(getter);
            };
            run(locationGetter, cells, prior.position.x(), prior.position.y(), prior.position.z());
            run(rotationGetter, cells, prior.yaw, prior.pitch, prior.roll);
            run(precisionGetter, cells, prior.position_precision.x(), prior.position_precision.y(),
                prior.position_precision.z());
            run(relativeHeightGetter, cells, prior.height_above_ground_level);
            Eigen::Vector3d speed = prior.motion.center;
            run(speedGetter, cells, speed.x(), speed.y(), speed.z());
            Eigen::Vector3d angular = Eigen::Vector3d::Zero();
            const bool hasAngular = run(angularSpeedGetter, cells, angular.x(), angular.y(), angular.z());
            run(readoutTimeGetter, cells, prior.sensor_readout_time);
            run(targetDistanceGetter, cells, prior.target_distance);
            if (!ok)
                return Error;

            prior.motion.center = speed;
            if (hasAngular) {
                const double squared = angular.squaredNorm();
                const double magnitude = std::sqrt(squared);
                prior.motion.rotation.angle() = degreesToRadians(magnitude);
                prior.motion.rotation.axis() = squared > 0.0 ? Eigen::Vector3d(angular / magnitude)
                                                             : Eigen::Vector3d::Zero();
            }
            priors[poseId] = prior;
            return Success;
        },
        &proxy);

    if (hasSuccess(status)) {
        bundle.poses_prior = std::move(priors);
        emit bundle.posesPriorChanged();
    }
    return status;
}
