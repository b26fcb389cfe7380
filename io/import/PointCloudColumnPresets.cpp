#include "io/import/PointCloudColumnPresets.h"

#include "io/import/GenericPointCloudImporter.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {

void applyPreset(GenericPointCloudImporter &importer,
                 std::initializer_list<GenericPointCloudImporter::PointCloudColumnType> columns)
{
    importer.setRegexDelimiter(QRegularExpression(QStringLiteral("\\s")));
    importer.setConsecutiveDelimitersAsOne(true);
    importer.clearColumnTypes();
    int column = 0;
    for (const auto type : columns)
        importer.setColumnType(column++, QVariant::fromValue(type));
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
