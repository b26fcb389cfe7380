#pragma once

#include <QByteArray>
#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QSize>
#include <QString>

class CsHandler;

// The application's cursors and small drawing helpers of views and exports.
namespace QmvUtils {

// (Re)loads the six cursors from ":/cursors/*.png" for a device pixel ratio.
// Call after the application object exists; the cursors are freed with it.
void loadCursors(double devicePixelRatio);
// The loaded cursors; a plain arrow before loadCursors.
QCursor cursorCrossHuge();
QCursor cursorHandOpen();
QCursor cursorHandClosed();
QCursor cursorHandPointing();
QCursor cursorSelection();
QCursor cursorColorPicker();

// "rgba(r, g, b, a)" with 0..255 values.
QString styleSheetColor(QRgb rgba);
QString styleSheetColor(const QColor &color);

// The SVG drawn at size in the palette's active (Normal) and disabled
// (Disabled) window-text colours; an empty icon for data that is no SVG.
QIcon tintedSvgIcon(const QByteArray &svg, const QSize &size, const QPalette &palette);
QIcon tintedSvgIcon(const QString &path, const QSize &size, const QPalette &palette);

// Where scaleBarImage puts its bar: the rounded length n in unit, its width
// d in pixels, the bar's top-left corner and height; d = 0 for no bar.
struct ScaleBarLayout
{
    double n = 0.0;
    QString unit;
    int d = 0;
    int x0 = 0;
    int y0 = 0;
    int c = 0;
};
ScaleBarLayout scaleBarLayout(int width, int height, const CsHandler &handler, double length);

// A white width x height image with a scale bar for an image whose width
// covers length metres, labelled in handler's horizontal unit (km or m, mi or
// ft). A length <= 0 or not finite gives the white image alone.
QImage scaleBarImage(int width, int height, const CsHandler &handler, double length);
// The bar: 1/8, 1/8, 1/4 and 1/2 of w, black on white, alternating halves.
QImage scaleBarPattern(int w, int h);

} // namespace QmvUtils
