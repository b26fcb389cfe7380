#pragma once

#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"
#include "io/import/LocationGetters.h"

#include <functional>
#include <memory>

class HolmvarenTrajectory;

// Reads the timed positions of a trajectory from a delimited text file: one
// time (relative, or absolute on the GPS, adjusted GPS or UTC scale, brought
// onto the adjusted GPS scale) and one position per line. The trajectory is
// not owned and must outlive every import.
class GenericTrajectoryImporter : public DsvImporter, public GenericImporterBase
{
    Q_OBJECT

public:
    enum TrajectoryColumnType {
        NONE = 0,
        TIME_AUTO = 1,
        TIME_RELATIVE = 2,
        TIME_STANDARD_GPS = 3,
        TIME_ADJUSTED_STANDARD_GPS = 4,
        TIME_UTC_ = 5,
        POSITION_X = 6,
        POSITION_Y = 7,
        POSITION_Z = 8,
        POSITION_LAT_DEGREES = 9,
        POSITION_LON_DEGREES = 10,
        POSITION_LAT_RADIANS = 11,
        POSITION_LON_RADIANS = 12,
        POSITION_ALT = 13,
        POSITION_EASTING = 14,
        POSITION_NORTHING = 15,
        POSITION_SOUTHING = 16,
        POSITION_WESTING = 17,
        POSITION_ELEVATION = 18
    };
    Q_ENUM(TrajectoryColumnType)

    using TimeGetter = std::function<bool(const QStringList &, double &time, bool &relative)>;

    explicit GenericTrajectoryImporter(HolmvarenTrajectory *trajectory, QObject *parent = nullptr);
    ~GenericTrajectoryImporter() override;

    bool canImport() const override;
    // Names the trajectory after the file, marks it rendered and appends the
    // points of the lines that read completely (all at once, after the loop).
    ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const override;

    // Blank delimiter (runs as one) and the columns TIME_AUTO, latitude,
    // longitude (degrees) and altitude.
    void resetToDefaults();

    // Throws std::runtime_error "No appropriate getter for point time"
    // without a time column. The automatic kind is decided at the first time
    // that parses and kept by every copy of the getter.
    TimeGetter getTimeGetter() const;
    // Throws std::runtime_error "No appropriate getter for point location"
    // without a complete group.
    ImportLocation::VectorGetter getLocationGetter(const HolmvarenCRS::Operation &operation,
                                                   const std::shared_ptr<CsHandler> &handler, bool asIs) const;

    static const ImportLocation::Columns &locationColumns();

signals:
    void projectionsChanged();

protected:
    void settingsChanged() override;

private:
    bool has(TrajectoryColumnType type) const { return columnOfType(QVariant::fromValue(type)) >= 0; }

    HolmvarenTrajectory *mTrajectory;
};
