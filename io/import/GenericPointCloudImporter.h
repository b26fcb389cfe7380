#pragma once

#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"
#include "io/import/LocationGetters.h"
#include "model/HolmvarenPointCloud.h"

#include <functional>

// Reads the points of a delimited text file into the caller's point cloud:
// a position from one location group, optional colour, normal, intensity and
// laser-return columns. Positions are stored relative to the cloud's origin,
// which the first point sets when the cloud is empty.
class GenericPointCloudImporter : public DsvImporter, public GenericImporterBase
{
    Q_OBJECT

public:
    enum PointCloudColumnType {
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
        NORMAL_X = 15,
        NORMAL_Y = 16,
        NORMAL_Z = 17,
        SCALE = 18,
        INTENSITY = 19,
        RETURN_INDEX = 20,
        RETURN_COUNT = 21
    };
    Q_ENUM(PointCloudColumnType)

    // Placeholders of a point whose intensity or return cells cannot be read,
    // so that the side lists keep one entry per point.
    static constexpr unsigned short IntensityPlaceholder = 0;
    static constexpr unsigned char ReturnPlaceholder = 0x01;

    // cloud is not owned; the caller keeps it alive and pointing at the
    // cloud to fill for as long as the importer may import.
    GenericPointCloudImporter(HolmvarenPointCloud::Ptr &cloud, QObject *parent = nullptr);
    ~GenericPointCloudImporter() override;

    bool canImport() const override;
    // Appends a point per line with a readable location. A line whose
    // intensity or return cells cannot be read keeps its point with the
    // placeholders and counts as Success_Partial.
    ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const override;

    ImportLocation::Getter getLocationGetter(const HolmvarenCRS::Operation &operation,
                                             const std::shared_ptr<CsHandler> &handler, bool asIs) const;
    std::function<bool(const QStringList &, unsigned char &, unsigned char &, unsigned char &)> getColorGetter() const;
    std::function<bool(const QStringList &, unsigned short &)> getIntensityGetter() const;
    std::function<bool(const QStringList &, unsigned char &, unsigned char &)> getReturnDataGetter() const;
    // Unit normal; (0, 0, 0) for a zero vector. Empty without all three columns.
    std::function<bool(const QStringList &, float &, float &, float &)> getNormalGetter() const;

    static const ImportLocation::Columns &locationColumns();

signals:
    void projectionsChanged();

protected:
    void settingsChanged() override;

private:
    int columnOf(PointCloudColumnType type) const;

    HolmvarenPointCloud::Ptr *mCloud;
};
