#include "io/import/PointCloudColumnPresets.h"

#include "io/import/ColumnPresets.h"
#include "io/import/GenericPointCloudImporter.h"

#include <initializer_list>

namespace {

void applyPreset(GenericPointCloudImporter &importer,
                 std::initializer_list<GenericPointCloudImporter::PointCloudColumnType> columns)
{
    QVariantList types;
    for (const auto type : columns)
        types << QVariant::fromValue(type);
    applyWhiteSpaceColumnPreset(importer, types);
}

} // namespace

void presetKooColumns(GenericPointCloudImporter &importer)
{
    using T = GenericPointCloudImporter;
    applyPreset(importer, {T::NONE, T::EASTING, T::NORTHING, T::ELEVATION});
}

void presetPointCloudColumns(GenericPointCloudImporter &importer)
{
    using T = GenericPointCloudImporter;
    applyPreset(importer, {T::EASTING, T::NORTHING, T::ELEVATION, T::RED, T::GREEN, T::BLUE});
}
