#pragma once

#include <QImage>
#include <QString>

class CsHandler;

// Number formats and image output shared by the reports.
namespace ReportSupport {

// A null image writes nothing; an image that cannot be written throws
// std::runtime_error naming path.
void saveImage(const QImage &image, const QString &path);

// value (metres) in the horizontal unit, decimals decimals, with the unit's name.
QString length(double metres, const CsHandler &units, int decimals = 2);
// value (square metres) in the square of the horizontal unit.
QString area(double squareMetres, const CsHandler &units);
// value (cubic metres) in horizontal unit squared times vertical unit.
QString volume(double cubicMetres, const CsHandler &units);
// An absolute height (metres) as the third axis shows it, with the vertical unit.
QString height(double metres, const CsHandler &units);

// The running program's version, or "-" when none is set.
QString programVersion();

} // namespace ReportSupport
