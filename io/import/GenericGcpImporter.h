#pragma once

#include "camera/Bundle.h"
#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"
#include "io/import/LocationGetters.h"

#include <functional>
#include <vector>

// Reads surveyed ground control points from a delimited text file: one
// GroundControlPointPrior (circle target) per data line that reads
// completely, appended to the caller's vector in file order.
class GenericGcpImporter : public DsvImporter, public GenericImporterBase
{
    Q_OBJECT

public:
    enum GcpColumnType {
        NONE = 0,
        NAME = 1,
        VALIDATION = 2,
        DIAMETER = 3,
        LAT = 4,
        LON = 5,
        ALT = 6,
        X = 7,
        Y = 8,
        Z = 9,
        EASTING = 10,
        NORTHING = 11,
        SOUTHING = 12,
        WESTING = 13,
        ELEVATION = 14
    };
    Q_ENUM(GcpColumnType)

    using Prior = Bundle::GroundControlPointPrior;

    // output is not owned and must outlive every import.
    GenericGcpImporter(std::vector<Prior> *output, QObject *parent = nullptr);
    ~GenericGcpImporter() override;

    // Delimiter "\s" (runs as one) and the columns name, then the two
    // horizontal axes of system (easting, northing when it has fewer than
    // two axes), then elevation.
    void resetToDefaults(const HolmvarenCRS &system);

    bool canImport() const override;
    // Appends a prior per complete line (the vector is not cleared). Returns
    // Error without reading when no operation resolves (local settings aside).
    ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const override;

    // Throws std::runtime_error without a NAME column.
    std::function<bool(const QStringList &, QString &)> getNameGetter() const;
    // Throws std::runtime_error "No appropriate getter for location" without a complete group.
    ImportLocation::Getter getLocationGetter(const HolmvarenCRS::Operation &operation,
                                             const std::shared_ptr<CsHandler> &handler, bool asIs) const;
    // True marks a validation (check) point; false without the column.
    std::function<bool(const QStringList &, bool &)> getTypeGetter() const;
    // Target diameter as written; 0.27 without the column.
    std::function<bool(const QStringList &, double &)> getDiameterGetter() const;

    // The location column types of this importer's enum.
    static const ImportLocation::Columns &locationColumns();

signals:
    void projectionsChanged();

protected:
    void settingsChanged() override;

private:
    int columnOf(GcpColumnType type) const;

    std::vector<Prior> *mOutput;
};
