#pragma once

#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"
#include "io/import/LocationGetters.h"

#include <Eigen/Core>

#include <functional>
#include <memory>

class HolmvarenExternalViewGroup;

// Reads panoramas listed in a delimited text file: one spherical external
// view per line (image name, position, optional orientation quaternion),
// appended to the caller's group, which is named after the file.
class GenericExternalViewImporter : public DsvImporter, public GenericImporterBase
{
    Q_OBJECT

public:
    enum ExternalViewColumnType {
        NONE = 0,
        IMAGE_NAME = 1,
        ORIENTATION_W = 2,
        ORIENTATION_X = 3,
        ORIENTATION_Y = 4,
        ORIENTATION_Z = 5,
        POSITION_X = 6,
        POSITION_Y = 7,
        POSITION_Z = 8,
        POSITION_LAT = 9,
        POSITION_LON = 10,
        POSITION_ALT = 11,
        POSITION_EASTING = 12,
        POSITION_NORTHING = 13,
        POSITION_SOUTHING = 14,
        POSITION_WESTING = 15,
        POSITION_ELEVATION = 16
    };
    Q_ENUM(ExternalViewColumnType)

    // The camera's axes in the frame of the quaternion.
    enum CameraDirection { X_AXIS = 0, Y_AXIS = 1, FJD_TRION = 2 };

    // Largest image file taken into a view.
    static constexpr qint64 MaxImageBytes = qint64(1) << 30;

    // group must stay alive, pointing at the caller's group, while imports run.
    explicit GenericExternalViewImporter(std::shared_ptr<HolmvarenExternalViewGroup> &group,
                                         QObject *parent = nullptr);
    ~GenericExternalViewImporter() override;

    // Delimiter ",", runs not as one, columns name, easting, northing,
    // elevation, w, x, y, z.
    void resetToDefaults();

    CameraDirection cameraDirection = X_AXIS;

    bool canImport() const override;
    ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const override;

    // Throws std::runtime_error "No appropriate getter for image name".
    std::function<bool(const QStringList &, QString &)> getNameGetter() const;
    // The rotation of the normalised quaternion (identity without the four
    // columns); false for a missing cell, a zero or non-finite quaternion.
    // Throws std::runtime_error "No appropriate getter for orientation" when
    // only some of the four columns are set.
    std::function<bool(const QStringList &, Eigen::Matrix3d &)> getOrientationGetter() const;
    // Throws std::runtime_error "No appropriate getter for location".
    std::function<bool(const QStringList &, Eigen::Vector3d &)>
    getLocationGetter(const HolmvarenCRS::Operation &operation, const std::shared_ptr<CsHandler> &handler,
                      bool asIs) const;

    // The matrix D of a direction (rows): M = R D maps camera axes into the world.
    static Eigen::Matrix3d directionMatrix(CameraDirection direction);
    static const ImportLocation::Columns &locationColumns();

signals:
    void projectionsChanged();

protected:
    void settingsChanged() override;

private:
    int columnOf(ExternalViewColumnType type) const;

    std::shared_ptr<HolmvarenExternalViewGroup> *mGroup;
};

Q_DECLARE_METATYPE(GenericExternalViewImporter::CameraDirection)
