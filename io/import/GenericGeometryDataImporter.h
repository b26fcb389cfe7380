#pragma once

#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"
#include "io/import/LocationGetters.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <functional>
#include <memory>

// Turns a delimited text file of surveyed points into CAD points with a name,
// an optional code and an optional colour, on a layer named after the file.
// The caller's geometry-data pointer must outlive the importer.
class GenericGeometryDataImporter : public DsvImporter, public GenericImporterBase
{
    Q_OBJECT

public:
    enum GeometryDataColumnType {
        NONE = 0,
        LAT = 1,
        LON = 2,
        ALT = 3,
        X = 4,
        Y = 5,
        Z = 6,
        EASTING = 7,
        NORTHING = 8,
        SOUTHING = 9,
        WESTING = 10,
        ELEVATION = 11,
        RED = 12,
        GREEN = 13,
        BLUE = 14,
        POINT_NAME = 15,
        POINT_CODE = 16
    };
    Q_ENUM(GeometryDataColumnType)

    using ColorGetter = std::function<bool(const QStringList &, unsigned char &, unsigned char &, unsigned char &)>;
    using TextGetter = std::function<bool(const QStringList &, QString &)>;

    // A null data pointer receives new geometry data.
    explicit GenericGeometryDataImporter(HolmvarenGeometryData::Ptr &data, QObject *parent = nullptr);
    ~GenericGeometryDataImporter() override;

    bool canImport() const override;
    // Adds a point per line that reads a position and a name. The points and
    // the file's layer reach the geometry data only when the loop ends without
    // an exception; geomDataModelChanged(false) follows once when anything
    // was added.
    ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const override;

    // Throws std::runtime_error "No appropriate getter for location" without a complete group.
    ImportLocation::Getter getLocationGetter(const HolmvarenCRS::Operation &operation,
                                             const std::shared_ptr<CsHandler> &handler, bool asIs) const;
    // False unless RED, GREEN and BLUE hold integers from 0 to 255.
    ColorGetter getColorGetter() const;
    // The non-empty name cell; without a name column "1", "2", ... by call.
    TextGetter getNameGetter() const;
    // The non-empty code cell; false without a code column.
    TextGetter getCodeGetter() const;

    static const ImportLocation::Columns &locationColumns();

signals:
    void projectionsChanged();

protected:
    void settingsChanged() override;

private:
    int columnOf(GeometryDataColumnType type) const { return columnOfType(QVariant::fromValue(type)); }

    HolmvarenGeometryData::Ptr *mData;
};

// Gives column the type through DsvImporter::setColumnType.
void setGeometryDataColumnType(DsvImporter &importer, int column,
                               GenericGeometryDataImporter::GeometryDataColumnType type);
// Delimiter "\s" (runs as one) and the columns name, X, Y, Z: ".koo" files.
void applyKooColumnPreset(DsvImporter &importer);
// Delimiter "\s" (runs as one) and the columns name, X, Y, Z, red, green,
// blue, code: every other text file.
void applyTxtColumnPreset(DsvImporter &importer);
