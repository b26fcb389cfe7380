// The texture gutter and the atlas layout: known answers of the packing
// rules and of the gutter's nearest-colour fill.
// oneTBB before Qt: TBB declares members named emit.
#include "mesh/TextureAtlasLayout.h"
#include "mesh/TextureGutter.h"

#include <QImage>

#include <climits>

#include <gtest/gtest.h>

namespace {

QImage transparentImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(0);
    return image;
}

TEST(TextureGutter, SinglePixelGrowsIntoADiscOfTheGutterRadius)
{
    QImage image = transparentImage(41, 41);
    const QRgb colour = qRgba(10, 200, 30, 255);
    image.setPixel(20, 20, colour);
    addGutter(image, 10);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            const int d = (x - 20) * (x - 20) + (y - 20) * (y - 20);
            EXPECT_EQ(image.pixel(x, y), d <= 100 ? colour : 0u) << x << "," << y;
        }
}

TEST(TextureGutter, Cases)
{
    const QRgb red = qRgba(255, 0, 0, 255), blue = qRgba(0, 0, 255, 255);
    const QRgb half = qRgba(0, 255, 0, 128);
    struct Case
    {
        const char *name;
        int gutter;
        std::vector<std::pair<QPoint, QRgb>> pixels;
        QPoint probe;
        QRgb expected;
    };
    const Case cases[] = {
        {"transparent stays", 10, {}, {3, 3}, 0u},
        // (5, 5) is one pixel below red at (5, 4) and one right of blue at (4, 5).
        {"red above beats blue left", 3, {{{5, 4}, red}, {{4, 5}, blue}}, {5, 5}, red},
        {"alpha 128 never a source", 3, {{{5, 5}, half}}, {5, 6}, 0u},
        {"alpha 128 is overwritten", 3, {{{5, 5}, half}, {{5, 4}, red}}, {5, 5}, red},
        {"gutter 0 changes nothing", 0, {{{5, 4}, red}}, {5, 5}, 0u},
        {"negative gutter changes nothing", -1, {{{5, 4}, red}}, {5, 5}, 0u},
        {"beyond the gutter stays", 2, {{{0, 0}, red}}, {2, 2}, 0u},
    };
    for (const Case &c : cases) {
        QImage image = transparentImage(11, 11);
        for (const auto &[p, v] : c.pixels)
            image.setPixel(p, v);
        addGutter(image, c.gutter);
        EXPECT_EQ(image.pixel(c.probe), c.expected) << c.name;
    }
}

TEST(TextureGutter, OpaqueImageUnchanged)
{
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, qRgba(x * 30, y * 40, 7, 255));
    const QImage before = image.copy();
    addGutter(image, 10);
    EXPECT_EQ(image, before);
}

TEST(TextureGutter, MatchesABruteForceNearestFill)
{
    // Scattered opaque pixels: every result pixel against the window search alone.
    QImage image = transparentImage(60, 45);
    std::uint32_t seed = 7;
    for (int k = 0; k < 25; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int x = int(seed >> 8) % 60, y = int(seed >> 20) % 45;
        image.setPixel(x, y, qRgba(k * 9, 255 - k * 9, k, 255));
    }
    QImage grown = image.copy();
    addGutter(grown, 6);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 60; ++x) {
            QRgb expected = image.pixel(x, y);
            if (qAlpha(expected) != 255) {
                int best = 37;
                for (int dy = -6; dy <= 6; ++dy)
                    for (int dx = -6; dx <= 6; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= 60 || sy >= 45 || qAlpha(image.pixel(sx, sy)) != 255)
                            continue;
                        if (dx * dx + dy * dy < best) {
                            best = dx * dx + dy * dy;
                            expected = image.pixel(sx, sy);
                        }
                    }
            }
            ASSERT_EQ(grown.pixel(x, y), expected) << x << "," << y;
        }
}

TEST(AtlasLayout, FreeSpaceRuleSplitsTheRemainder)
{
    FreeSpaceList spaces;
    spaces.reset(100, 50);
    std::int32_t x = -1, y = -1;
    ASSERT_TRUE(spaces.insert(10, 10, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(spaces.spaces().size(), 2u);
    const auto &a = spaces.spaces()[0], &b = spaces.spaces()[1];
    EXPECT_EQ(std::vector<int>({a.x, a.y, a.w, a.h}), std::vector<int>({10, 0, 90, 50}));
    EXPECT_EQ(std::vector<int>({b.x, b.y, b.w, b.h}), std::vector<int>({0, 10, 10, 40}));
    EXPECT_EQ(spaces.extentRight(), 10);
    EXPECT_EQ(spaces.extentBottom(), 10);
    // The last space is tried first.
    ASSERT_TRUE(spaces.insert(5, 5, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 10);
    EXPECT_FALSE(spaces.insert(101, 1, x, y));
}

TEST(AtlasLayout, PackedRectanglesNeverOverlapAndStayInTheirAtlas)
{
    std::vector<PatchRectangle> rects;
    std::uint32_t seed = 3;
    for (int k = 0; k < 300; ++k) {
        seed = seed * 1664525u + 1013904223u;
        rects.push_back({-1, -1, 21 + int(seed % 90), 21 + int((seed >> 12) % 60)});
    }
    rects.push_back({});
    const auto original = rects;
    const auto atlases = packTextureAtlases(rects, 1024, 1024, 0);
    ASSERT_GE(atlases.size(), 2u);
    std::vector<int> placed(original.size(), 0);
    for (const auto &atlas : atlases) {
        std::vector<QRect> seen;
        for (const auto &[p, position] : atlas.patch_positions) {
            ++placed[p];
            EXPECT_EQ(position.r.size(), QSize(original[p].w, original[p].h));
            EXPECT_GE(position.r.left(), 0);
            EXPECT_GE(position.r.top(), 0);
            EXPECT_LE(std::uint64_t(position.r.right()), atlas.width - 1);
            EXPECT_LE(std::uint64_t(position.r.bottom()), atlas.height - 1);
            EXPECT_LE(atlas.width, 1024u);
            for (const QRect &other : seen)
                EXPECT_FALSE(other.intersects(position.r)) << p;
            seen.push_back(position.r);
        }
    }
    for (std::size_t p = 0; p + 1 < original.size(); ++p)
        EXPECT_EQ(placed[p], 1) << p;
    EXPECT_EQ(placed.back(), 0);
}

TEST(AtlasLayout, PackingCases)
{
    struct Case
    {
        const char *name;
        std::vector<PatchRectangle> rects;
        unsigned level;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;
    };
    const Case cases[] = {
        {"no textured patch", {{}, {}}, 0, {}},
        {"one 21 x 21", {{-1, -1, 21, 21}}, 0, {{21, 21}}},
        {"level 2 rounds 1001 x 998 up", {{-1, -1, 1001, 998}}, 2, {{1004, 1000}}},
        {"level 1 keeps even sizes", {{-1, -1, 40, 30}}, 1, {{40, 30}}},
        {"too wide is never placed", {{-1, -1, 16400, 30}}, 0, {}},
        {"too wide beside a small one", {{-1, -1, 16400, 30}, {-1, -1, 30, 30}}, 0, {{30, 30}}},
    };
    for (const Case &c : cases) {
        auto rects = c.rects;
        testing::internal::CaptureStderr();
        const auto atlases = packTextureAtlases(rects, 16384, 16384, c.level);
        testing::internal::GetCapturedStderr();
        std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;
        for (const auto &a : atlases)
            sizes.emplace_back(a.width, a.height);
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

TEST(AtlasLayout, NoTexturedPatchWritesOneZeroLine)
{
    std::vector<PatchRectangle> rects(3);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(packTextureAtlases(rects, 16384, 16384, 0).empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("data.patch_positions.size() = 0"), std::string::npos) << err;
    EXPECT_EQ(err.find("data.patch_positions.size() = 0"), err.rfind("data.patch_positions.size()")) << err;
}

TEST(AtlasLayout, OrderingChoice)
{
    std::int32_t w = 0, h = 0;
    // Equal areas: the later ordering wins.
    EXPECT_EQ(chooseOrdering({{true, 40, 10, 0}, {true, 20, 20, 0}, {true, 50, 10, 0}}, 100, 100, w, h), 1u);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(20, 20));
    // A non-fitting first ordering is replaced by any fitting one.
    EXPECT_EQ(chooseOrdering({{false, 0, 0, 5}, {true, 90, 90, 0}}, 100, 100, w, h), 1u);
    // None fits: the first, with the largest bin.
    EXPECT_EQ(chooseOrdering({{false, 0, 0, 5}, {false, 0, 0, 9}}, 100, 80, w, h), 0u);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(100, 80));
}

TEST(AtlasLayout, BinSearchFindsATightBin)
{
    std::vector<PatchRectangle> rects(4, PatchRectangle{-1, -1, 50, 50});
    std::vector<PatchRectangle *> ordering;
    for (auto &r : rects)
        ordering.push_back(&r);
    FreeSpaceList spaces;
    const BinSearchResult result = searchBin(ordering, 16384, 16384, spaces);
    ASSERT_TRUE(result.fits);
    EXPECT_GE(std::int64_t(result.width) * result.height, 4 * 2500);
    EXPECT_LE(std::int64_t(result.width) * result.height, 2 * 4 * 2500);
}

TEST(AtlasLayout, PixelBounds)
{
    EXPECT_EQ(patchPixelBounds({}), (std::array<std::int32_t, 4>{INT_MAX, INT_MAX, INT_MIN, INT_MIN}));
    const PatchProjection projection{{0, {10.2f, 10.2f}}, {1, {20.7f, 10.2f}}, {2, {10.2f, 30.4f}}};
    EXPECT_EQ(patchPixelBounds(projection), (std::array<std::int32_t, 4>{10, 10, 21, 30}));
    // Rounding truncates towards zero after adding a half.
    EXPECT_EQ(patchPixelBounds({{0, {-0.7f, -1.6f}}}), (std::array<std::int32_t, 4>{0, -1, 0, -1}));
}

} // namespace
