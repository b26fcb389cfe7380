// The report overviews of real rasters of other programs.
#include "crs/CsHandler.h"
#include "io/raster/OrthophotoFiles.h"
#include "model/DofManipulation.h"
#include "products/report/HolMeasurementsReport.h"
#include "tests/common/TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

// The overview of a tiled and of a stripped GeoTIFF shows at each pixel what
// the full raster shows at the world point the mapping gives.
TEST(ReportDataTest, OverviewPixelsMatchTheRasterAtTheirWorldPoints)
{
    KORVENDA_SHARED_DATA_OR_SKIP(rasterio, "raster/rasterio/tests/data");
    for (const QString name : {"world.byte.tif", "RGB.byte.tif"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = rasterio + "/" + name;
        HolmvarenDOF::Ptr dof;
        ASSERT_NO_THROW(loadOrthophoto(orthophotoFormatForFile(path), dof, path, nullptr, CsHandler::defaultHandler()));
        const QImage full = DofManipulation::toImage(dof).convertToFormat(QImage::Format_ARGB32);
        const QImage overview =
            HolMeasurementsReport::orthophotoOverviewImage(dof).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(overview.isNull());
        const QSize size = dof->imageSize();
        EXPECT_EQ(std::max(overview.width(), overview.height()), 1000);
        EXPECT_NEAR(double(overview.width()) / overview.height(), double(size.width()) / size.height(), 0.02);

        const QTransform toOverview = HolMeasurementsReport::overviewFromWorld(*dof, overview.height());
        const QTransform toWorld = toOverview.inverted();
        const double k = double(size.height()) / overview.height();
        std::vector<double> differences;
        for (int v = 5; v < overview.height() - 5; v += 37) {
            for (int u = 5; u < overview.width() - 5; u += 37) {
                const QPointF world = toWorld.map(QPointF(u, v));
                double px = 0.0, py = 0.0;
                dof->worldInfo().worldToPixel(world.x(), world.y(), px, py);
                // Mean grey of the source block that one overview pixel covers.
                double sum = 0.0;
                int count = 0;
                const int half = std::max(1, int(k / 2));
                for (int y = int(py) - half; y <= int(py) + half; ++y)
                    for (int x = int(px) - half; x <= int(px) + half; ++x)
                        if (full.valid(x, y)) {
                            sum += qGray(full.pixel(x, y));
                            ++count;
                        }
                if (count)
                    differences.push_back(std::abs(sum / count - qGray(overview.pixel(u, v))));
            }
        }
        ASSERT_GT(differences.size(), 100u);
        std::nth_element(differences.begin(), differences.begin() + long(differences.size() / 2), differences.end());
        EXPECT_LT(differences[differences.size() / 2], 8.0);
    }
}
