#include "crs/CrsPresets.h"

#include "crs/HolmvarenCRSOperation.h"
#include "tests/crs/CrsTestSupport.h"

#include <gtest/gtest.h>

using namespace CrsUtils::Preset;

TEST(CrsPresets, ParseCrsIdentifiers)
{
    const CrsIdentifiers single = parseCrsIdentifiers("EPSG:4258");
    EXPECT_EQ(single.horizontalAuthority, "EPSG");
    EXPECT_EQ(single.horizontalCode, "4258");
    EXPECT_TRUE(single.verticalAuthority.isEmpty());
    EXPECT_TRUE(single.verticalCode.isEmpty());

    const CrsIdentifiers pair = parseCrsIdentifiers("EPSG:7849+EPSG:5711");
    EXPECT_EQ(pair.horizontalCode, "7849");
    EXPECT_EQ(pair.verticalAuthority, "EPSG");
    EXPECT_EQ(pair.verticalCode, "5711");

    // Nothing is trimmed.
    EXPECT_EQ(parseCrsIdentifiers(" EPSG:1").horizontalAuthority, " EPSG");

    for (const char *bad : {"EPSG:4258+", "EPSG:1:2", "EPSG", ":4258", "EPSG:", "A:1+B:2+C:3", "A:1+B:2:3", ""}) {
        const CrsIdentifiers parsed = parseCrsIdentifiers(bad);
        EXPECT_TRUE(parsed.horizontalAuthority.isEmpty() && parsed.horizontalCode.isEmpty() &&
                    parsed.verticalAuthority.isEmpty() && parsed.verticalCode.isEmpty())
            << bad;
    }
}

TEST(CrsPresets, ParseGridList)
{
    EXPECT_TRUE(parseGridList("{}").empty());
    EXPECT_TRUE(parseGridList("a.tif, b.tif").empty());
    EXPECT_TRUE(parseGridList("{a.tif").empty());
    EXPECT_EQ(parseGridList("{ a.tif, b.tif }"), (std::vector<QString>{"a.tif", "b.tif"}));
    EXPECT_EQ(parseGridList("{a,,b}"), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(parseGridList("{a, ,b}"), (std::vector<QString>{"a", "", "b"}));
}

TEST(CrsPresets, ResourcePresetsAreSortedAndValid)
{
    const auto &presets = resourcePresets();
    ASSERT_GE(presets.size(), 4u);
    EXPECT_EQ(&presets, &resourcePresets());
    for (std::size_t i = 1; i < presets.size(); ++i)
        EXPECT_LE(*presets[i - 1]->country, *presets[i]->country);

    int canadian = 0;
    for (const auto &preset : presets) {
        if (auto full = std::dynamic_pointer_cast<FullDatabase>(preset)) {
            // Every shipped code names a CRS of the database.
            EXPECT_TRUE(HolmvarenCRS::fromAuthorityCode(*full->authority, full->sourceCodes.horizontal).isValid());
            EXPECT_TRUE(HolmvarenCRS::fromAuthorityCode(*full->authority, full->targetCodes.horizontal).isValid());
            EXPECT_TRUE(HolmvarenCRS::fromAuthorityCode(*full->authority, full->targetCodes.vertical).isVertical());
            if (*full->country == "Canada") {
                // Numbers compare by value: zone 9N before zone 10N.
                EXPECT_EQ(full->targetCodes.horizontal, canadian == 0 ? "3156" : "3157");
                ++canadian;
            }
        } else if (auto custom = std::dynamic_pointer_cast<DatabaseInputCustomProject>(preset)) {
            EXPECT_EQ(custom->crs.type(), HolmvarenCRS::Compound);
            EXPECT_TRUE(custom->crs.isProjected());
        } else {
            ADD_FAILURE() << "unexpected preset kind";
        }
    }
    EXPECT_EQ(canadian, 2);
}

TEST(CrsPresets, PresetsShareCountryAndAuthorityTexts)
{
    const auto &presets = resourcePresets();
    const QString *germany = nullptr;
    for (const auto &preset : presets) {
        if (*preset->country != "Germany")
            continue;
        if (!germany)
            germany = preset->country;
        EXPECT_EQ(preset->country, germany);
    }
    const FullDatabase a("Germany", "x", "EPSG", {"4258", ""}, {"25832", ""}, {});
    EXPECT_EQ(a.country, germany);
}

TEST(CrsPresets, AustrianPresetCarriesItsGrids)
{
    for (const auto &preset : resourcePresets()) {
        if (preset->name != "GK West")
            continue;
        auto full = std::dynamic_pointer_cast<FullDatabase>(preset);
        ASSERT_TRUE(full);
        EXPECT_EQ(*full->country, "Austria");
        EXPECT_EQ(full->sourceCodes.horizontal, "4258");
        EXPECT_TRUE(full->sourceCodes.vertical.isEmpty());
        EXPECT_EQ(full->targetCodes.horizontal, "31254");
        EXPECT_EQ(full->targetCodes.vertical, "9274");
        EXPECT_EQ(full->grids, (std::vector<QString>{"at_bev_AT_GIS_GRID_2021_09_28.tif",
                                                      "at_bev_GEOID_GRS80_Oesterreich.tif"}));
        return;
    }
    FAIL() << "GK West preset missing";
}

TEST(CrsPresets, CustomPresetUsesShippedGeoid)
{
    for (const auto &preset : resourcePresets()) {
        auto custom = std::dynamic_pointer_cast<DatabaseInputCustomProject>(preset);
        if (!custom)
            continue;
        const auto source = HolmvarenCRS::fromAuthorityCode(*custom->authority, custom->sourceCodes.horizontal);
        const auto operations = HolmvarenCRS::Operation::list(
            HolmvarenCRS::fromAuthorityCode("EPSG", "4979"), custom->crs, HolmvarenCRS::Operation::ListContext());
        ASSERT_TRUE(source.isValid());
        ASSERT_FALSE(operations.empty());
        return;
    }
    FAIL() << "no custom preset";
}

TEST(CrsPresets, LegalNotices)
{
    const auto &notices = CrsUtils::legalNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].first, "jp_gsi_gsigeo2011.tif");
    EXPECT_EQ(notices[1].first, "jp_gsi_jpgeo2024.tif");
    EXPECT_TRUE(notices[0].second.startsWith("Derivative work based on gsigeo2011_ver2_1.asc"));
    EXPECT_TRUE(notices[1].second.endsWith(QString::fromUtf8("R 7JHs 1079\xE3\x80\x8D")));
}

TEST(CrsPresets, MetaTypeIsRegistered)
{
    resourcePresets();
    EXPECT_NE(QMetaType::type("CrsUtils::Preset::Base::Ptr"), QMetaType::UnknownType);
}
