#include "crs/CsHandler.h"
#include "tests/common/gui/GuiTestHelpers.h"
#include "view/QmvDrawing.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <limits>

using namespace korvenda::test;

TEST(ScaleBar, RoundedLengthAndBar)
{
    const CsHandler metres(QStringLiteral("m"), 1.0);
    const QmvUtils::ScaleBarLayout layout = QmvUtils::scaleBarLayout(1000, 40, metres, 330.0);
    EXPECT_EQ(layout.n, 100.0);
    EXPECT_EQ(layout.unit, QStringLiteral("m"));
    EXPECT_EQ(layout.d, 303);
    EXPECT_EQ(layout.c, 20);
    EXPECT_EQ(layout.x0, 348);
    EXPECT_EQ(layout.y0, 10);
    EXPECT_EQ(QmvUtils::scaleBarLayout(1000, 40, metres, 4.0).n, 1.0) << "the step equal to m is taken";
    EXPECT_EQ(QmvUtils::scaleBarLayout(1000, 40, metres, 2e6).unit, QStringLiteral("km"));

    const QImage image = QmvUtils::scaleBarImage(1000, 40, metres, 330.0);
    saveScreenshot(image, QStringLiteral("scale-bar"));
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_EQ(image.pixel(350, 12), black) << "first eighth, upper half";
    EXPECT_EQ(image.pixel(350, 25), white) << "first eighth, lower half";
    EXPECT_EQ(image.pixel(348 + 303 - 1, 29), black) << "last half, lower half";
    EXPECT_EQ(image.pixel(348 + 303 + 2, 25), white) << "right of the bar, before the label";
    EXPECT_EQ(image.pixel(0, 0), white);

    for (const double length : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()}) {
        const QImage blank = QmvUtils::scaleBarImage(200, 20, metres, length);
        ASSERT_EQ(blank.size(), QSize(200, 20));
        QImage white(200, 20, QImage::Format_ARGB32);
        white.fill(Qt::white);
        EXPECT_EQ(blank, white) << length;
    }
}

TEST(ScaleBar, PatternHalves)
{
    const QImage odd = QmvUtils::scaleBarPattern(64, 9);
    // q = 8, k = 4: the lower half ends at row 7, one short of the bar.
    EXPECT_EQ(odd.pixel(10, 7), qRgb(0, 0, 0));
    EXPECT_EQ(odd.pixel(10, 3), qRgb(255, 255, 255));
    EXPECT_EQ(odd.pixel(20, 0), qRgb(0, 0, 0));
    EXPECT_EQ(odd.pixel(40, 7), qRgb(0, 0, 0));
}

TEST(DrawingHelpers, StyleSheetColourAndTintedIcons)
{
    EXPECT_EQ(QmvUtils::styleSheetColor(QColor(255, 128, 0, 64)), QStringLiteral("rgba(255, 128, 0, 64)"));
    EXPECT_EQ(QmvUtils::styleSheetColor(qRgba(1, 2, 3, 4)), QStringLiteral("rgba(1, 2, 3, 4)"));

    EXPECT_TRUE(QmvUtils::tintedSvgIcon(QByteArray("not an svg"), QSize(16, 16), QPalette()).isNull());
    EXPECT_TRUE(QmvUtils::tintedSvgIcon(QStringLiteral("/no/such.svg"), QSize(16, 16), QPalette()).isNull());
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(200, 10, 10));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(90, 90, 90));
    const QByteArray square = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                              "<rect x='4' y='4' width='8' height='8' fill='#00ff00'/></svg>";
    const QIcon icon = QmvUtils::tintedSvgIcon(square, QSize(16, 16), palette);
    ASSERT_FALSE(icon.isNull());
    const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_EQ(normal.pixel(8, 8), qRgb(200, 10, 10));
    EXPECT_EQ(disabled.pixel(8, 8), qRgb(90, 90, 90));
    EXPECT_EQ(qAlpha(normal.pixel(1, 1)), 0) << "outside the drawing stays transparent";
}

TEST(Cursors, HotSpotsFollowTheRatio)
{
    EXPECT_EQ(QmvUtils::cursorCrossHuge().shape(), Qt::ArrowCursor) << "an arrow before loading";
    QmvUtils::loadCursors(2.0);
    struct Case
    {
        QCursor cursor;
        QPoint hotSpot;
        QSize size;
    };
    const Case cases[] = {
        {QmvUtils::cursorCrossHuge(), QPoint(126, 126), QSize(254, 254)},
        {QmvUtils::cursorHandOpen(), QPoint(16, 16), QSize(32, 32)},
        {QmvUtils::cursorHandClosed(), QPoint(16, 16), QSize(32, 32)},
        {QmvUtils::cursorHandPointing(), QPoint(9, 1), QSize(32, 32)},
        {QmvUtils::cursorSelection(), QPoint(16, 16), QSize(32, 32)},
        {QmvUtils::cursorColorPicker(), QPoint(10, 84), QSize(96, 96)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(c.cursor.hotSpot(), c.hotSpot);
        EXPECT_EQ(c.cursor.pixmap().size(), c.size);
    }
    QmvUtils::loadCursors(1.0);
    EXPECT_EQ(QmvUtils::cursorCrossHuge().hotSpot(), QPoint(63, 63)) << "loading again replaces the cursors";
}
