#pragma once

#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"

#include <QObject>

class HolmvarenImageSet;

// Gives the images of an image set their pose priors from what the image
// files carry (position, gimbal and flight angles, RTK precision, relative
// altitude, rangefinder distance), converted through the operation of the
// coordinate settings. Positions are taken as (longitude, latitude, altitude)
// in the settings' source system, which must be geographic. The image set
// must outlive the importer.
class ExifTelemetryImporter : public QObject, public GenericImporterBase
{
    Q_OBJECT

public:
    explicit ExifTelemetryImporter(HolmvarenImageSet *imageSet);
    ~ExifTelemetryImporter() override;

    // The area covered by the images' positions, read as coordinates of crs.
    HolmvarenCRS::Area dataArea(const HolmvarenCRS &crs) const override;

    // True when the settings name a geographic source system.
    bool canImport() const;

    // Writes the priors of the images with a position. The bundle changes only
    // when the import ends without an exception, and posesPriorChanged() follows
    // once when a prior was written. Success marks written priors; Error an
    // image without a record, a failed conversion or an unusable operation.
    // The proxy is not used. crs (may be null) receives the target system.
    DsvImporter::ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const;

signals:
    void crsOperationChanged();

protected:
    void settingsChanged() override;

private:
    HolmvarenImageSet *mImageSet;
};
