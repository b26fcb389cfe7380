#include "io/import/ExifTelemetryImporter.h"

#include "crs/CrsUtils.h"
#include "model/HolmvarenImageSet.h"

#include <map>
#include <vector>

namespace {

using Tags = BundleMetadataTags;

// The record of a view; null when the view has no metadata entry or no record.
const Tags *recordOf(const HolmvarenImageSet &set, Bundle::Id viewId)
{
    const auto &metadata = set.metadata();
    const auto found = metadata.find(viewId);
    if (found == metadata.end() || !found->second || !found->second->info())
        return nullptr;
    return &*found->second->info();
}

bool hasPosition(const Tags &tags)
{
    const auto &g = tags.geolocation;
    return g.latitude && g.longitude && g.altitude;
}

bool isDjiModel(const Tags &tags, const char *model)
{
    return tags.camera.make.toUpper() == QLatin1String("DJI") && tags.camera.model.toUpper() == QLatin1String(model);
}

// Orientation and mounting of the camera from the gimbal and flight angles;
// two DJI models mount their gimbal differently.
void setOrientation(const Tags &tags, PosePrior &prior)
{
    const auto &gimbal = tags.gimbal_orientation;
    const auto &flight = tags.flight_orientation;
    const bool fc7303 = isDjiModel(tags, "FC7303");
    const auto body = [&prior](const Tags::Orientation &o) { prior.setRotation(o.yaw, o.pitch, o.roll, -1.0); };
    if (gimbal && flight && isDjiModel(tags, "FC7203")) {
        body(*flight);
        prior.setOffset(0, 0, 0, gimbal->yaw, gimbal->pitch, gimbal->roll);
    } else if (flight && (!gimbal || fc7303)) {
        body(*flight);
        prior.setOffset(0, 0, 0, 0, -90, 0);
    } else if (gimbal && !fc7303) {
        body(*gimbal);
        prior.setOffset(0, 0, 0, 0, 0, 0);
    }
}

void setPrecision(const Tags &tags, PosePrior &prior)
{
    const auto &rtk = tags.rtk_precision;
    if (rtk && rtk->std_longitude > 0.0 && rtk->std_latitude > 0.0 && rtk->std_height > 0.0)
        prior.setPositionPrecision(rtk->std_longitude, rtk->std_latitude, rtk->std_height);
    else
        prior.setPositionPrecision(10.0, 10.0, 100.0);
}

} // namespace

ExifTelemetryImporter::ExifTelemetryImporter(HolmvarenImageSet *imageSet)
    : mImageSet(imageSet)
{
}

ExifTelemetryImporter::~ExifTelemetryImporter() = default;

void ExifTelemetryImporter::settingsChanged()
{
    emit crsOperationChanged();
}

bool ExifTelemetryImporter::canImport() const
{
    return isSourceGeographic();
}

HolmvarenCRS::Area ExifTelemetryImporter::dataArea(const HolmvarenCRS &crs) const
{
    HolmvarenCRS::Area::Builder builder(crs, true);
    for (const auto &entry : mImageSet->bundle()->views) {
        const Tags *tags = recordOf(*mImageSet, entry.first);
        if (tags && hasPosition(*tags)) {
            const auto &g = tags->geolocation;
            builder.add({*g.longitude, *g.latitude, *g.altitude, 0.0});
        }
    }
    return builder.build();
}

DsvImporter::ImportStatus ExifTelemetryImporter::import(Approximator::Proxy &, HolmvarenCRS *crs) const
{
    Bundle &bundle = *mImageSet->bundle();
    bool anyError = false;
    // The record of each pose id, the first view in view-id order supplying it.
    std::map<Bundle::Id, const Tags *> positioned;
    for (const auto &[viewId, view] : bundle.views) {
        const Tags *tags = recordOf(*mImageSet, viewId);
        if (!tags)
            anyError = true;
        else if (hasPosition(*tags))
            positioned.emplace(view.id_pose, tags);
    }
    // Local coordinates cannot take geographic positions.
    if (hasLocalCsSettings())
        return DsvImporter::Error;

    const auto collector = [&positioned](HolmvarenCRS::Area::Builder &builder) {
        for (const auto &entry : positioned) {
            const auto &g = entry.second->geolocation;
            builder.add({*g.longitude, *g.latitude, *g.altitude, 0.0});
        }
        return true;
    };
    const auto handlers = beginImport(collector, crs);
    if (!handlers)
        return DsvImporter::Error;
    const CrsUtils::InOutConverter convert =
        CrsUtils::GenericImporter::createLongitudeLatitudeAltitudeConverter(handlers->operation);

    // Priors are staged and committed together, so a converter that throws
    // leaves the bundle as it was.
    std::map<Bundle::Id, PosePrior> priors = bundle.poses_prior;
    bool written = false;
    for (const auto &[poseId, tags] : positioned) {
        const auto &g = tags->geolocation;
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        if (!convert(*g.longitude, *g.latitude, *g.altitude, x, y, z)) {
            anyError = true;
            continue;
        }
        const auto existing = priors.find(poseId);
        PosePrior prior = existing != priors.end() ? existing->second : PosePrior();
        prior.viewId = poseId;
        prior.setPosition(x, y, z);
        setOrientation(*tags, prior);
        setPrecision(*tags, prior);
        if (g.relative_altitude)
            prior.height_above_ground_level = *g.relative_altitude;
        if (tags->target_distance)
            prior.target_distance = *tags->target_distance;
        priors[poseId] = prior;
        written = true;
    }

    if (written) {
        bundle.poses_prior = std::move(priors);
        emit bundle.posesPriorChanged();
    }
    return static_cast<DsvImporter::ImportStatus>((written ? DsvImporter::Success : 0)
                                                  | (anyError ? DsvImporter::Error : 0));
}
