#include "view/cad/SnapperOptions.h"

#include "tests/common/cad/CadCandidates.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using cadtest::point;

namespace {

RenderUtility::SimplePoint coloured(float x, float y, float z, quint8 red)
{
    RenderUtility::SimplePoint p = point(x, y, z);
    p.red = red;
    return p;
}

struct RememberCase
{
    const char *name;
    std::vector<RenderUtility::SimplePoint> remembered;
    size_t cached;
    int emitted;
};

} // namespace

TEST(SnapperOptions, RememberAddsOnlyNewPositions)
{
    const std::vector<RememberCase> cases{
        {"one", {point(1, 2, 3)}, 1, 1},
        {"two", {point(1, 2, 3), point(1, 2, 4)}, 2, 2},
        {"duplicate of the last", {point(1, 2, 3), point(1, 2, 3)}, 1, 1},
        {"duplicate of an earlier one", {point(1, 2, 3), point(4, 5, 6), point(7, 8, 9), point(1, 2, 3)}, 3, 3},
        {"same place, other colour", {coloured(1, 2, 3, 0), coloured(1, 2, 3, 200)}, 1, 1},
        {"nearly equal is new", {point(1, 2, 3), point(1, 2, 3.0000005f)}, 2, 2},
    };
    for (const RememberCase &c : cases) {
        SnapperOptionsCAD options;
        QSignalSpy spy(&options, &AbstractSnapperOptions::cachedPositionsChanged);
        for (const auto &p : c.remembered)
            options.rememberPosition(p);
        EXPECT_EQ(options.cachedPositions().size(), c.cached) << c.name;
        EXPECT_EQ(spy.count(), c.emitted) << c.name;
        EXPECT_EQ(options.cachedPositions().front().red, c.remembered.front().red) << c.name << ": first kept";
    }
}

TEST(SnapperOptions, ForgetAlwaysEmitsAndUseUCSEmitsOnChange)
{
    SnapperOptionsCAD options;
    EXPECT_FALSE(options.useUCS());
    QSignalSpy cached(&options, &AbstractSnapperOptions::cachedPositionsChanged);
    QSignalSpy ucs(&options, &AbstractSnapperOptions::UCSChanged);
    options.forgetPositions();
    EXPECT_EQ(cached.count(), 1);
    options.setUseUCS(true);
    options.setUseUCS(true);
    EXPECT_EQ(ucs.count(), 1);
    EXPECT_TRUE(options.useUCS());
    options.setUseUCS(false);
    EXPECT_EQ(ucs.count(), 2);
    options.rememberPosition(point(1, 1, 1));
    options.forgetPositions();
    EXPECT_TRUE(options.cachedPositions().empty());
    EXPECT_EQ(cached.count(), 3);
}
