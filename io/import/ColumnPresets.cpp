#include "io/import/ColumnPresets.h"

#include "io/import/DsvImporter.h"

#include <QRegularExpression>

void applyWhiteSpaceColumnPreset(DsvImporter &importer, const QVariantList &columns)
{
    importer.setRegexDelimiter(QRegularExpression(QStringLiteral("\\s")));
    importer.setConsecutiveDelimitersAsOne(true);
    importer.clearColumnTypes();
    int column = 0;
    for (const QVariant &type : columns)
        importer.setColumnType(column++, type);
}
