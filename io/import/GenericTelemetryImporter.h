#pragma once

#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"
#include "io/import/LocationGetters.h"

#include <array>
#include <functional>
#include <memory>

class CsHandler;
class HolmvarenImageSet;

// Reads the telemetry of a photo flight from a delimited text file, one line
// per photograph: which image (by file name or index), its position,
// precision, attitude, heights, speeds and readout time. Every line that
// reads completely updates the pose prior of its image in the image set's
// bundle; the others leave it as it was. The image set must outlive the
// importer.
class GenericTelemetryImporter : public DsvImporter, public GenericImporterBase
{
    Q_OBJECT

public:
    enum TelemetryColumnType {
        NONE = 0,
        IMAGE = 1,
        ID_0_BASED = 2,
        ID_1_BASED = 3,
        LAT = 4,
        LON = 5,
        ALT = 6,
        X = 7,
        Y = 8,
        Z = 9,
        RELATIVE_HEIGHT = 10,
        YAW = 11,
        PITCH = 12,
        ROLL = 13,
        YAW_RELATIVE = 14,
        PITCH_RELATIVE = 15,
        ROLL_RELATIVE = 16,
        OMEGA = 17,
        PHI = 18,
        KAPPA = 19,
        X_PREC = 20,
        Y_PREC = 21,
        Z_PREC = 22,
        HORIZONTAL_PREC = 23,
        VERTICAL_PREC = 24,
        X_SPEED = 25,
        Y_SPEED = 26,
        Z_SPEED = 27,
        X_ANGULAR_SPEED = 28,
        Y_ANGULAR_SPEED = 29,
        Z_ANGULAR_SPEED = 30,
        SENSOR_READOUT_TIME = 31,
        TARGET_DISTANCE = 32
    };
    Q_ENUM(TelemetryColumnType)

    using IdGetter = std::function<bool(const QStringList &, unsigned long &viewId)>;
    using TripleGetter = std::function<bool(const QStringList &, double &, double &, double &)>;
    using ValueGetter = std::function<bool(const QStringList &, double &)>;

    explicit GenericTelemetryImporter(HolmvarenImageSet *imageSet, QObject *parent = nullptr);
    ~GenericTelemetryImporter() override;

    bool canImport() const override;
    // Updates the priors of the lines that read completely; the bundle's
    // priors change only when the run ends without an exception, and
    // posesPriorChanged() follows once when a line succeeded.
    ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const override;
    // resetSensorOffset, then DsvImporter::clear.
    void clear() override;

    // The lever arm (x, y, z) and mounting angles written into every prior
    // while set. A new importer has them set and zero.
    void setSensorOffset(double x, double y, double z, double yawRelative, double pitchRelative,
                         double rollRelative);
    bool hasSensorOffset() const { return mHasSensorOffset; }
    void resetSensorOffset();

    // The preset of a file source: blank delimiter (runs as one) and the
    // columns IMAGE, LAT, LON, ALT; the sensor offset unset.
    void resetToDefaults();

    // Throws std::runtime_error "No appropriate getter for image id" when no
    // image column is mapped.
    IdGetter getIdGetter() const;
    // Empty when neither X, Y, Z nor LAT, LON, ALT are all mapped.
    ImportLocation::Getter getLocationGetter(const HolmvarenCRS::Operation &operation,
                                             const std::shared_ptr<CsHandler> &handler, bool asIs) const;
    // Yaw, pitch, roll in degrees (from omega, phi, kappa when those are mapped).
    TripleGetter getRotationGetter() const;
    TripleGetter getPrecisionGetter() const;
    ValueGetter getRelativeHeightGetter(const std::shared_ptr<CsHandler> &handler) const;
    TripleGetter getSpeedGetter(const std::shared_ptr<CsHandler> &handler) const;
    // Degrees per time unit about x, y, z, as read.
    TripleGetter getAngularSpeedGetter() const;
    ValueGetter getSensorReadoutTimeGetter() const;
    // Zero or less reads as NaN (no distance).
    ValueGetter getTargetDistanceGetter(const std::shared_ptr<CsHandler> &handler) const;

    static const ImportLocation::Columns &locationColumns();

signals:
    void projectionsChanged();

protected:
    void settingsChanged() override;

private:
    int columnOf(TelemetryColumnType type) const;
    bool has(TelemetryColumnType type) const { return columnOf(type) >= 0; }

    HolmvarenImageSet *mImageSet;
    bool mHasSensorOffset = true;
    std::array<double, 6> mSensorOffset{};
};
