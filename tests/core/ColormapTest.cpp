#include "core/Colormap.h"
#include "core/ColormapTables.h"
#include "core/StepColormap.h"

#include "tests/core/HexColor.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using korvenda::test::hex;

struct Sample
{
    double t;
    const char *color;
};

void expectColors(const AbstractColormap &map, const std::vector<Sample> &samples)
{
    for (const Sample &s : samples)
        EXPECT_EQ(hex(map.color(s.t)), QString::fromLatin1(s.color)) << "t = " << s.t;
}

TEST(Colormap, CoolGrayscaleRainbow)
{
    expectColors(CoolColormap(), {{-1, "#00FFFF"},
                                  {0, "#00FFFF"},
                                  {0.25, "#007FFF"},
                                  {0.5, "#0000FF"},
                                  {0.75, "#7F00FF"},
                                  {1, "#FF00FF"},
                                  {2, "#FF00FF"}});
    expectColors(GrayscaleColormap(), {{0, "#000000"}, {0.5, "#7F7F7F"}, {1, "#FFFFFF"}});
    expectColors(RainbowColormap(), {{0, "#A900FF"},
                                     {0.25, "#0094FF"},
                                     {0.5, "#00FF2A"},
                                     {0.75, "#FFE900"},
                                     {1, "#FF0059"},
                                     {-0.3, "#000000"},
                                     {2.2, "#000000"}});
}

TEST(Colormap, DaylightAndDuskInterpolateBetweenSteps)
{
    expectColors(DaylightColormap(), {{0, "#7D8587"},
                                      {0.15, "#929EA2"},
                                      {0.35, "#A5C7DE"},
                                      {0.4, "#A3D7FF"},
                                      {0.45, "#8CC6FF"},
                                      {0.75, "#5796E1"},
                                      {1, "#3977C4"},
                                      {-0.5, "#7D8587"},
                                      {1.5, "#3977C4"}});
    expectColors(DuskColormap(), {{0, "#504E57"},
                                  {0.15, "#5D5962"},
                                  {0.35, "#897D83"},
                                  {0.45, "#A3A4B5"},
                                  {0.75, "#98C2F2"},
                                  {1, "#96C9FF"},
                                  {-1, "#504E57"},
                                  {3, "#96C9FF"}});
}

TEST(Colormap, EnclosingStepsAndTables)
{
    const std::unique_ptr<AbstractStepColormap> map = std::make_unique<DaylightColormap>();
    EXPECT_EQ(&map->steps(), &daylightSteps);
    EXPECT_EQ(&DuskColormap().steps(), &duskSteps);
    ASSERT_EQ(daylightSteps.size(), 5u);
    ASSERT_EQ(duskSteps.size(), 6u);
    EXPECT_EQ(hex(daylightSteps[2].color), QStringLiteral("#A3D7FF"));

    auto [upper, lower] = map->enclosingSteps(0.35);
    EXPECT_DOUBLE_EQ(upper.position, 0.4);
    EXPECT_DOUBLE_EQ(lower.position, 0.3);
    std::tie(upper, lower) = map->enclosingSteps(-2);
    EXPECT_EQ(upper.color, daylightSteps.front().color);
    EXPECT_EQ(lower.color, daylightSteps.front().color);
    std::tie(upper, lower) = map->enclosingSteps(7);
    EXPECT_EQ(upper.color, daylightSteps.back().color);
    EXPECT_EQ(lower.color, daylightSteps.back().color);

    // Among steps of equal position the later one wins.
    const std::vector<ColormapStep> table = {{makeRgb(1, 1, 1), 0.0},
                                             {makeRgb(2, 2, 2), 0.5},
                                             {makeRgb(3, 3, 3), 0.5},
                                             {makeRgb(4, 4, 4), 1.0}};
    std::tie(upper, lower) = enclosingStepsOf(table, 0.5);
    EXPECT_EQ(lower.color, makeRgb(3, 3, 3));
    std::tie(upper, lower) = enclosingStepsOf(table, 0.25);
    EXPECT_EQ(upper.color, makeRgb(3, 3, 3));
    EXPECT_EQ(lower.color, makeRgb(1, 1, 1));
}

TEST(Colormap, PublishedTablesAreTruncatedFloats)
{
    struct Expected
    {
        const std::array<RgbColor, 256> &table;
        const char *first;
        const char *middle;
        const char *last;
    };
    const Expected expected[] = {{viridisColors, "#440154", "#20908C", "#FDE724"},
                                 {plasmaColors, "#0C0786", "#CB4777", "#EFF821"},
                                 {infernoColors, "#000003", "#BB3754", "#FCFEA4"},
                                 {magmaColors, "#000003", "#B63679", "#FBFCBF"}};
    for (const Expected &e : expected) {
        EXPECT_EQ(hex(e.table.front()), QString::fromLatin1(e.first));
        EXPECT_EQ(hex(e.table[128]), QString::fromLatin1(e.middle));
        EXPECT_EQ(hex(e.table.back()), QString::fromLatin1(e.last));
    }
    // viridis (0.993248, 0.906157, 0.143936) truncates to #FDE724, rounding would give #FDE725.
    EXPECT_EQ(viridisColors.back(), makeRgbF(0.993248, 0.906157, 0.143936));
    EXPECT_EQ(infernoColors.front(), makeRgbF(0.001462, 0.000466, 0.013866));
}

TEST(Colormap, PaletteTables)
{
    EXPECT_EQ(hex(distinctColors.front()), QStringLiteral("#E6194B"));
    EXPECT_EQ(hex(distinctColors[7]), QStringLiteral("#F032E6"));
    EXPECT_EQ(hex(distinctColors.back()), QStringLiteral("#AAFFC3"));
    EXPECT_EQ(hex(tab10Colors[0]), QStringLiteral("#1F77B4"));
    EXPECT_EQ(hex(tab10Colors[1]), QStringLiteral("#FF7F0E"));
    EXPECT_EQ(hex(tab10Colors.back()), QStringLiteral("#17BECF"));
    EXPECT_EQ(hex(tab20Colors[1]), QStringLiteral("#AEC7E8"));
    EXPECT_EQ(hex(tab20bColors.front()), QStringLiteral("#393B79"));
    EXPECT_EQ(hex(tab20cColors.front()), QStringLiteral("#3182BD"));
    EXPECT_EQ(hex(tab20cColors.back()), QStringLiteral("#D9D9D9"));
    // tab20 interleaves the tab10 colours with their light variants.
    for (std::size_t i = 0; i < tab10Colors.size(); ++i)
        EXPECT_EQ(tab20Colors[2 * i], tab10Colors[i]) << i;
}

} // namespace
