#include "view/QmvDrawing.h"

#include "crs/CsHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace QmvUtils {

namespace {

struct CursorSpec
{
    const char *resource;
    int hotX;
    int hotY;
    double scale;
};

// In the order of the accessors below.
const std::array<CursorSpec, 6> kCursors = {{
    {":/cursors/cursor_cross_huge.png", 63, 63, 1.0},
    {":/cursors/cursor_hand_open.png", 16, 16, 0.5},
    {":/cursors/cursor_hand_closed.png", 16, 16, 0.5},
    {":/cursors/cursor_hand_pointing.png", 9, 1, 0.5},
    {":/cursors/cursor_selection.png", 16, 16, 0.5},
    {":/cursors/cursor_color_picker.png", 5, 42, 1.0},
}};

std::unique_ptr<std::array<QCursor, 6>> &cursors()
{
    static std::unique_ptr<std::array<QCursor, 6>> loaded;
    return loaded;
}

void freeCursors()
{
    cursors().reset();
}

QCursor cursor(std::size_t index)
{
    return cursors() ? (*cursors())[index] : QCursor();
}

QPixmap tinted(QSvgRenderer &renderer, const QSize &size, const QColor &colour)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

} // namespace

void loadCursors(double devicePixelRatio)
{
    if (!cursors()) {
        cursors() = std::make_unique<std::array<QCursor, 6>>();
        qAddPostRoutine(freeCursors);
    }
    for (std::size_t i = 0; i < kCursors.size(); ++i) {
        const CursorSpec &spec = kCursors[i];
        const double scale = devicePixelRatio * spec.scale;
        QPixmap pixmap(QString::fromLatin1(spec.resource));
        pixmap = pixmap.scaled(int(pixmap.width() * scale), int(pixmap.height() * scale), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
        (*cursors())[i] = QCursor(pixmap, int(spec.hotX * scale), int(spec.hotY * scale));
    }
}

QCursor cursorCrossHuge() { return cursor(0); }
QCursor cursorHandOpen() { return cursor(1); }
QCursor cursorHandClosed() { return cursor(2); }
QCursor cursorHandPointing() { return cursor(3); }
QCursor cursorSelection() { return cursor(4); }
QCursor cursorColorPicker() { return cursor(5); }

QString styleSheetColor(QRgb rgba)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(rgba)).arg(qGreen(rgba)).arg(qBlue(rgba)).arg(qAlpha(rgba));
}

QString styleSheetColor(const QColor &color)
{
    return styleSheetColor(color.rgba());
}

QIcon tintedSvgIcon(const QByteArray &svg, const QSize &size, const QPalette &palette)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QIcon();
    QIcon icon;
    icon.addPixmap(tinted(renderer, size, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Normal,
                   QIcon::Off);
    icon.addPixmap(tinted(renderer, size, palette.color(QPalette::Disabled, QPalette::WindowText)),
                   QIcon::Disabled, QIcon::Off);
    return icon;
}

QIcon tintedSvgIcon(const QString &path, const QSize &size, const QPalette &palette)
{
    QFile file(path);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return tintedSvgIcon(data, size, palette);
}

QImage scaleBarPattern(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));
    const int q = w / 8;
    const int k = h / 2;
    const QRect blocks[] = {
        QRect(QPoint(0, 0), QPoint(q - 1, k - 1)),
        QRect(QPoint(q, k), QPoint(2 * q - 1, 2 * k - 1)),
        QRect(QPoint(2 * q, 0), QPoint(2 * q + w / 4 - 1, k - 1)),
        QRect(QPoint(2 * q + w / 4, k), QPoint(w - 1, 2 * k - 1)),
    };
    for (const QRect &block : blocks)
        painter.fillRect(block, Qt::black);
    return image;
}

ScaleBarLayout scaleBarLayout(int width, int height, const CsHandler &handler, double length)
{
    ScaleBarLayout layout;
    if (!std::isfinite(length) || length <= 0.0 || width <= 0 || height <= 0)
        return layout;
    layout.c = int(height - height * 0.5);

    const CsHandler::Unit unit = handler.horizontalUnit();
    double family = 1.0;
    const CsHandler::Unit large = CsHandler::readableUnit(unit, CsHandler::Kilometre, CsHandler::Mile, &family);
    const CsHandler::Unit small = CsHandler::readableUnit(unit, CsHandler::Metre, CsHandler::Foot);
    const CsHandler::Unit &chosen = length / large.factor >= family ? large : small;
    const double l = length / chosen.factor;

    const double quarter = std::abs(l * 0.25);
    const double t = std::pow(10.0, std::floor(std::log10(quarter)));
    const double m = quarter / t;
    double step = 10.0;
    for (const double candidate : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (candidate >= m) {
            step = candidate;
            break;
        }
    }
    layout.n = step * t;
    layout.unit = chosen.name;
    layout.d = int(width * layout.n / l);
    layout.x0 = (width - layout.d) / 2;
    layout.y0 = (height - layout.c) / 2;
    return layout;
}

QImage scaleBarImage(int width, int height, const CsHandler &handler, double length)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const ScaleBarLayout layout = scaleBarLayout(width, height, handler, length);
    if (layout.d <= 0 || layout.c <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.drawImage(layout.x0, layout.y0, scaleBarPattern(layout.d, layout.c));
    QFont font = painter.font();
    font.setPixelSize(layout.c + 2);
    painter.setFont(font);
    const int p = painter.font().pixelSize();
    const int baseline = layout.y0 + layout.c - 1;
    painter.drawText(QPoint(int(layout.x0 - p * 1.5), baseline), QStringLiteral("0"));
    painter.drawText(QPoint(layout.x0 + layout.d + p, baseline),
                     QStringLiteral("%1%2").arg(layout.n, 0, 'g', -1).arg(layout.unit));
    return image;
}

} // namespace QmvUtils
