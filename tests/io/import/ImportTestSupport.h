#pragma once

#include "tests/common/TestHelpers.h"

#include "crs/HolmvarenCRSOperation.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <vector>

namespace Approximator {
class Run;
}

namespace korvenda::test {

// Writes text (UTF-8) as name inside dir and returns its path.
QString writeTextFile(const TempDir &dir, const QString &name, const QString &text);

// A column type of an importer's enum, as the importers hold it.
template <typename Enum>
QVariant columnType(Enum value)
{
    return QVariant::fromValue(value);
}

// Clears the importer's column types and gives columns 0, 1, ... the types.
template <typename Importer, typename Enum>
void assignColumns(Importer &importer, std::initializer_list<Enum> types)
{
    importer.clearColumnTypes();
    int column = 0;
    for (const auto type : types)
        importer.setColumnType(column++, columnType(type));
}

// The first operation a default search lists between two EPSG codes;
// invalid when there is none.
HolmvarenCRS::Operation firstOperation(const char *sourceEpsg, const char *targetEpsg);

// The debug messages of category "default" without a source location that
// body writes.
QStringList captureDebugMessages(const std::function<void()> &body);

// Stops run at its first progress report; a line loop's first step reports
// at once, so the stop is seen at the second line.
void stopAtFirstReport(Approximator::Run &run);

// A surveyed point of the Berlin sample: WGS 84 latitude, longitude and
// ellipsoidal height.
struct GeographicPoint
{
    QString name;
    double latitude = 0.0;
    double longitude = 0.0;
    double height = 0.0;
};

// The points with a position in photos/berlin/ground_control_points.json;
// empty when the shared data lacks the file.
std::vector<GeographicPoint> berlinControlPoints();

} // namespace korvenda::test
