// Cut and fill on DSMs of the synthetic survey site, against the volumes of
// its blocks and stockpile.
#include "products/terrain/HolVolumeCalculation.h"

#include "core/Approximator.h"
#include "tests/products/VolumeScene.h"
#include "tools/synthetic/Presets.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using korvenda::test::SiteArea;
using korvenda::test::siteDsm;
using korvenda::test::worldRectangle;

const Origin SiteOrigin{1000.0, 2000.0, 100.0};
// The benchmark (volume_peer.sh) measures the same at 0.05 m over the whole site.
constexpr float Cell = 0.1f;

TEST(VolumeSceneTest, ObjectsAreMeasuredWithinOnePercent)
{
    const synthetic::World world = synthetic::surveySite(1);
    // Half sizes of a rectangle around each object that stays on its flat pad.
    struct Case
    {
        std::string name;
        double halfX;
        double halfY;
    };
    const std::vector<Case> cases{{"block A", 3.0, 2.5}, {"block B", 2.5, 2.5}, {"stockpile", 6.0, 6.0}};
    const std::vector<synthetic::VolumeTruth> truths = world.volumes();
    for (const Case &c : cases) {
        const auto truth = std::find_if(truths.begin(), truths.end(),
                                        [&c](const synthetic::VolumeTruth &t) { return t.name == c.name; });
        ASSERT_NE(truth, truths.end()) << c.name;
        const double x0 = truth->centre.x() - c.halfX, x1 = truth->centre.x() + c.halfX;
        const double y0 = truth->centre.y() - c.halfY, y1 = truth->centre.y() + c.halfY;
        const SiteArea area = SiteArea::around(x0 - 1.0, y0 - 1.0, x1 + 1.0, y1 + 1.0, Cell);
        const auto before = siteDsm(world, area, 2, false, SiteOrigin);
        const auto after = siteDsm(world, area, 2, true, SiteOrigin);
        const QPolygonF polygon = worldRectangle(SiteOrigin, x0, y0, x1, y1);
        const std::vector<HolVolumeCalculation::NamedPolygon> polygons{{polygon, QString::fromStdString(c.name)}};
        const double volume = truth->volume;

        Approximator::Run run;
        const auto byPolygon = HolVolumeCalculation::calculateVolume(before, after, polygons, run.root());
        ASSERT_EQ(byPolygon.size(), 1u) << c.name;
        EXPECT_NEAR(byPolygon[0]->fill, volume, 0.01 * volume) << c.name;
        EXPECT_LT(byPolygon[0]->cut, 1e-3 * volume) << c.name;
        EXPECT_NEAR(byPolygon[0]->area2D, 4.0 * c.halfX * c.halfY, 1e-3) << c.name;

        // The reference under the perimeter is interpolated from the ground
        // around it: the pad, bent on one side by a target's pad near the
        // stockpile, so the reference there leaves the ground a little.
        Approximator::Run generatedRun;
        const auto generated = HolVolumeCalculation::calculateVolume(nullptr, after, polygons, generatedRun.root());
        ASSERT_EQ(generated.size(), 1u) << c.name;
        EXPECT_NEAR(generated[0]->fill, volume, 0.01 * volume) << c.name;
        EXPECT_LT(generated[0]->cut, 0.01 * volume) << c.name;

        // The same region selected on both surfaces: the triangles are taken
        // whole, and the surfaces agree outside the object.
        before->selectInPolygons({polygon}, true);
        after->selectInPolygons({polygon}, true);
        Approximator::Run selectionRun;
        const auto bySelection = HolVolumeCalculation::calculate(before, after, selectionRun.root());
        ASSERT_EQ(bySelection.size(), 1u) << c.name;
        EXPECT_NEAR(bySelection[0]->fill, byPolygon[0]->fill, 1e-3 * byPolygon[0]->fill) << c.name;
        EXPECT_NEAR(bySelection[0]->cut, byPolygon[0]->cut, 1e-3 * volume) << c.name;
    }
}

} // namespace
