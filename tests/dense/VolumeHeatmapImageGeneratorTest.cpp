#include "dense/VolumeHeatmapImageGenerator.h"

#include "core/Approximator.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// The plane z = x - 5 with a round hole of radius 0.5 around (5, 1).
class TiltedPlaneWithHole : public Abstract2DRayIntersectionCalculator<double>
{
public:
    bool intersect(const Vector2 &position, Vector3 *hit) const override
    {
        if ((position - Vector2(5, 1)).squaredNorm() < 0.25)
            return false;
        *hit = Vector3(position.x(), position.y(), position.x() - 5.0);
        return true;
    }
};

VolumeHeatmapModel::Ranges rangesOf(double fillMin, double fillMax, double cutMin, double cutMax)
{
    VolumeHeatmapModel::Ranges ranges;
    ranges[0] = {0, 10, fillMin, fillMax, 0xFFFFFF00u, 0xFFFF0000u};
    ranges[1] = {0, 10, cutMin, cutMax, 0xFF00FFFFu, 0xFF0000FFu};
    return ranges;
}

} // namespace

TEST(VolumeHeatmapImageGenerator, ScaleImageMixesTheEndColours)
{
    const QImage scale = VolumeHeatmapImageGenerator::makeScaleImage(0xFFFFFF00u, 0xFFFF0000u);
    ASSERT_EQ(scale.size(), QSize(256, 1));
    EXPECT_EQ(scale.format(), QImage::Format_RGB32);
    EXPECT_EQ(scale.pixel(0, 0), 0xFFFFFF00u);
    EXPECT_EQ(scale.pixel(255, 0), 0xFFFF0000u);
    // Green falls in squared space: round(sqrt(0.5 * 255^2)) at about the middle.
    EXPECT_EQ(qGreen(scale.pixel(128, 0)), 180);
    const QImage flat = VolumeHeatmapImageGenerator::makeScaleImage(0xFF123456u, 0xFF123456u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(flat.pixel(i, 0), 0xFF123456u);
}

TEST(VolumeHeatmapImageGenerator, PixelsFollowTheFillAndCutScales)
{
    const TiltedPlaneWithHole plane;
    const QImage fill = VolumeHeatmapImageGenerator::makeScaleImage(0xFFFFFF00u, 0xFFFF0000u);
    const QImage cut = VolumeHeatmapImageGenerator::makeScaleImage(0xFF00FFFFu, 0xFF0000FFu);
    const QRgb black = 0xFF000000u;
    struct Case
    {
        const char *name;
        VolumeHeatmapModel::Ranges ranges;
        std::vector<QRgb> row; // pixel c lies at x = c, z = c - 5
    };
    const std::vector<Case> cases{
        {"fill and cut [1, 3]", rangesOf(1, 3, 1, 3),
         {cut.pixel(255, 0), cut.pixel(255, 0), cut.pixel(255, 0), cut.pixel(127, 0), black, black, black,
          fill.pixel(127, 0), fill.pixel(255, 0), fill.pixel(255, 0)}},
        {"fillMax = fillMin", rangesOf(1, 1, 1, 3),
         {cut.pixel(255, 0), cut.pixel(255, 0), cut.pixel(255, 0), cut.pixel(127, 0), black, black, black,
          fill.pixel(255, 0), fill.pixel(255, 0), fill.pixel(255, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VolumeHeatmapImageGenerator generator(&c.ranges, QSize(10, 2), &plane, QRectF(0, 0, 10, 2));
        const QImage image = generator.run(nullptr);
        ASSERT_EQ(image.format(), QImage::Format_ARGB32);
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(image.pixel(x, 0), c.row[std::size_t(x)]) << "column " << x;
            // Row 1 lies on y = 1, where the hole takes the pixel at x = 5.
            EXPECT_EQ(image.pixel(x, 1), x == 5 ? 0u : c.row[std::size_t(x)]) << "column " << x;
        }
    }
}

TEST(VolumeHeatmapImageGenerator, ProgressMissingInputsAndEmptySizes)
{
    const TiltedPlaneWithHole plane;
    const auto ranges = rangesOf(1, 3, 1, 3);
    Approximator::Run run;
    VolumeHeatmapImageGenerator generator(&ranges, QSize(7, 25), &plane, QRectF(0, 0, 7, 25));
    EXPECT_EQ(generator.run(&run.root()).height(), 25);
    const auto stepper = run.root().asStepper(0);
    EXPECT_EQ(stepper->total(), 2u);
    EXPECT_EQ(stepper->done(), 2u);

    generator.setSize(QSize(0, 5));
    EXPECT_TRUE(generator.run(nullptr).isNull());

    VolumeHeatmapImageGenerator empty;
    empty.setRanges(&ranges);
    try {
        empty.run(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Error generating volume heatmap image");
    }
    VolumeHeatmapModel::Ranges fillOnly = ranges;
    fillOnly.erase(1);
    EXPECT_THROW(VolumeHeatmapImageGenerator(&fillOnly, QSize(2, 2), &plane, QRectF(0, 0, 1, 1)).run(nullptr),
                 std::out_of_range);
}
