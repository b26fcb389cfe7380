#pragma once

#include <QImage>
#include <QMessageBox>
#include <QRgb>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

// Helpers of the GUI tests: screenshots, answers to modal boxes, waiting, and
// image comparison.
namespace korvenda::test {

// Returns build/screenshots/<program>/<Suite.Case>[-name].png of the running
// test (the folder is made).
QString screenshotPath(const QString &name = QString());
// Saves the widget as drawn now (or the image) under screenshotPath(name);
// returns the path, empty when it could not be written (the test fails then).
QString saveScreenshot(QWidget *widget, const QString &name = QString());
QString saveScreenshot(const QImage &image, const QString &name = QString());

// Processes events until condition holds or timeoutMs passed; returns the
// last value of condition. (Qt's QTRY_ macros cannot fail a GoogleTest.)
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Arms a timer that, once a modal widget accepted by handle is active, hands it
// to handle. handle returns false for a modal widget it does not want (the
// timer goes on looking). Fails the current test when nothing was handled
// within timeoutMs.
void answerNextModal(const std::function<bool(QWidget *modal)> &handle, int timeoutMs = 10000);
// Presses the standard button of the next active message box.
void answerNextMessageBox(QMessageBox::StandardButton button, int timeoutMs = 10000);
// Sends a press and release of key to the next active message box.
void answerNextMessageBoxWithKey(Qt::Key key, int timeoutMs = 10000);

// One pixel of a table of expected pixels.
struct ExpectedPixel
{
    int x = 0;
    int y = 0;
    QRgb rgb = 0;
};

// Expects each listed pixel to match within tolerance per channel (alpha ignored).
void expectPixels(const QImage &image, const std::vector<ExpectedPixel> &table, int tolerance = 0);
// Expects every pixel not in the table to be background within tolerance.
void expectBackgroundElsewhere(const QImage &image, const std::vector<ExpectedPixel> &table, QRgb background,
                               int tolerance = 0);

// Comparison with a reference image: pixels differ when a channel (alpha
// included) differs by more than tolerance; the images match when at most
// maxFraction of the pixels differ. A differing result writes a diff image
// (differing pixels red over a dimmed copy) to screenshotPath(name + "-diff").
struct ImageComparison
{
    bool sameSize = false;
    long long differing = 0;
    long long total = 0;
    bool matches = false;
    QString diffPath;
};
ImageComparison compareImages(const QImage &actual, const QImage &expected, const QString &name,
                              int tolerance = 2, double maxFraction = 0.001);

} // namespace korvenda::test
