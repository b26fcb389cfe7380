#include "view/cad/ToolProperties.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

using cad::ToolProperties;
using Layer = HolmvarenGeometryData::Layer;

namespace {

// A controller stand-in: the CAD data and a count of currentToolChanged().
struct FakeOwner : ToolProperties::Owner
{
    HolmvarenGeometryData *geometryData() const override { return data; }
    void notifyCurrentToolChanged() override { ++toolChanges; }
    HolmvarenGeometryData *data = nullptr;
    int toolChanges = 0;
};

// Layer 0 by layer, 1 red of weight 2.5, 2 without style; layer 1 selected.
struct CadToolProperties : ::testing::Test
{
    CadToolProperties()
    {
        Layer styled(QStringLiteral("styled"));
        styled.color = 0xffff0000u;
        styled.line_weight = 2.5f;
        data.layers.insert(1, styled);
        data.layers.insert(2, Layer(QStringLiteral("plain")));
        data.selected_layer = 1;
        owner.data = &data;
    }
    HolmvarenGeometryData data;
    FakeOwner owner;
    ToolProperties properties{&owner};
};

} // namespace

TEST_F(CadToolProperties, DefaultsPerTool)
{
    struct Row
    {
        int tool;
        int layerId, colorState, lineWeightState, fontSize;
        bool closed;
        // Azimuth … total distance 3-D, in the element's order.
        std::vector<bool> labels;
        bool pointLabels;
    };
    const std::vector<bool> off(10, false);
    const std::vector<bool> measure{false, false, true, false, false, false, false, false, true, true};
    const std::vector<bool> area{false, false, false, false, true, false, false, false, false, false};
    const std::vector<Row> rows{
        {0, -1, 0, 0, 0, false, off, false},   {1, -1, 0, 0, 0, false, off, false},
        {2, -1, 0, 0, 0, false, off, false},   {3, 0, 3, 3, 0, false, off, true},
        {4, 0, 3, 3, 0, false, off, false},    {5, 0, 3, 3, 0, false, off, false},
        {6, 0, 3, 0, 10, false, off, true},    {7, 0, 3, 3, 10, false, measure, false},
        {8, 0, 3, 3, 10, true, area, false},   {9, -1, 0, 0, 0, false, off, false},
        {20, -1, 0, 0, 0, false, off, false},
    };
    EXPECT_EQ(properties.tool(), 1);
    EXPECT_TRUE(properties.isEditTool());
    for (const Row &row : rows) {
        // Without CAD data the templates stay on their initial layer 0.
        FakeOwner bare;
        ToolProperties fresh(&bare);
        fresh.setTool(row.tool);
        SCOPED_TRACE(row.tool);
        EXPECT_EQ(fresh.hasStyle(), row.tool >= 3 && row.tool <= 8);
        EXPECT_EQ(fresh.layerId(), row.layerId);
        EXPECT_EQ(fresh.colorState(), row.colorState);
        EXPECT_EQ(fresh.lineWeightState(), row.lineWeightState);
        EXPECT_EQ(fresh.fontSize(), row.fontSize);
        EXPECT_FALSE(fresh.isFontSizeSet());
        EXPECT_EQ(fresh.isClosed(), row.closed);
        EXPECT_EQ(fresh.measurementOffset(), 0.0f);
        const std::vector<bool> labels{fresh.displayAzimuth(), fresh.displayDistance2D(),
                                       fresh.displayDistance3D(), fresh.displayArea2D(),
                                       fresh.displayArea3D(), fresh.displaySlope(),
                                       fresh.displayDHeight(), fresh.displayAngle2D(),
                                       fresh.displayTotalDistance2D(), fresh.displayTotalDistance3D()};
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(fresh.displayName(), row.pointLabels);
        EXPECT_EQ(fresh.displayHeight(), row.pointLabels);
        EXPECT_EQ(fresh.displayCode(), row.pointLabels);
        EXPECT_TRUE(fresh.pointCode().isEmpty());
        EXPECT_FALSE(fresh.pointOnVertex());
        EXPECT_EQ(bare.toolChanges, 1);
    }
    for (const auto *uid : {&properties.line.uid, &properties.circle.uid, &properties.arc.uid,
                            &properties.point.uid, &properties.linePoint.uid,
                            &properties.measurement.uid, &properties.areaMeasurement.uid})
        EXPECT_EQ(*uid, -1);
}

TEST_F(CadToolProperties, EffectiveColourAndWeight)
{
    struct Row
    {
        const char *name;
        int tool;
        int layer;
        bool ownStyle;
        unsigned int color;
        float weight;
    };
    const std::vector<Row> rows{
        {"line by styled layer", 3, 1, false, 0xffff0000u, 2.5f},
        {"line by plain layer", 3, 2, false, 0xff000000u, 1.0f},
        {"line own style", 3, 1, true, 0xff00ff00u, 4.0f},
        {"circle by styled layer", 4, 1, false, 0xffff0000u, 2.5f},
        {"arc own style on plain", 5, 2, true, 0xff00ff00u, 4.0f},
        {"point never weighs", 6, 1, true, 0xff00ff00u, 1.0f},
        {"point by layer", 6, 1, false, 0xffff0000u, 1.0f},
        {"measure by layer", 7, 1, false, 0xffff0000u, 2.5f},
        {"area own style", 8, 1, true, 0xff00ff00u, 4.0f},
        {"edit tool", 1, 1, true, 0u, 1.0f},
        {"none", 0, 1, true, 0u, 1.0f},
        {"break", 20, 1, true, 0u, 1.0f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ToolProperties fresh(&owner);
        fresh.setTool(row.tool);
        fresh.setLayerId(row.layer);
        if (row.ownStyle) {
            fresh.setColor(0xff00ff00u);
            fresh.setLineWeight(4.0f);
        }
        EXPECT_EQ(fresh.effectiveColor(), row.color);
        EXPECT_EQ(fresh.effectiveLineWeight(), row.weight);
        EXPECT_NE(fresh.colorState(), 1);
        EXPECT_NE(fresh.lineWeightState(), 1);
    }
}

TEST_F(CadToolProperties, ResetGoesBackToTheLayer)
{
    properties.setTool(3);
    properties.setColor(0xff123456u);
    properties.setLineWeight(3.0f);
    EXPECT_EQ(properties.colorState(), 2);
    EXPECT_EQ(properties.lineWeightState(), 2);
    properties.resetColor();
    properties.resetLineWeight();
    EXPECT_EQ(properties.colorState(), 3);
    EXPECT_EQ(properties.lineWeightState(), 3);
    EXPECT_EQ(properties.effectiveColor(), 0xffff0000u);
    EXPECT_EQ(properties.effectiveLineWeight(), 2.5f);
}

TEST_F(CadToolProperties, PointToolIgnoresLineWeight)
{
    properties.setTool(6);
    properties.setLineWeight(7.0f);
    EXPECT_FALSE(properties.isLineWeightSet());
    EXPECT_EQ(properties.lineWeightState(), 0);
    EXPECT_EQ(properties.effectiveLineWeight(), 1.0f);
    properties.resetLineWeight();
    EXPECT_EQ(properties.effectiveLineWeight(), 1.0f);
    properties.setFontSize(14);
    EXPECT_TRUE(properties.isFontSizeSet());
    EXPECT_EQ(properties.fontSize(), 14);
    EXPECT_EQ(properties.point.font_size, 14);
}

TEST_F(CadToolProperties, LayersFollowTheSelectedOneAndSurviveRemoval)
{
    properties.setTool(3);
    EXPECT_EQ(properties.layerId(), 1) << "setTool moves the template to the selected layer";
    properties.setLayerId(99);
    EXPECT_EQ(properties.layerId(), 1) << "an unknown id changes nothing";
    properties.setLayerId(2);
    EXPECT_EQ(properties.layerId(), 2);

    properties.setTool(4);
    properties.setColor(0xff0000ffu);
    data.layers.remove(1);
    EXPECT_EQ(properties.layerId(), 1) << "a removed layer's id stays";
    EXPECT_EQ(properties.effectiveColor(), 0xff0000ffu);
    EXPECT_EQ(properties.effectiveLineWeight(), 1.0f);
    properties.resetColor();
    EXPECT_EQ(properties.effectiveColor(), 0xff000000u);

    data.selected_layer = 7; // gone as well: the next switch keeps the template's layer
    properties.setTool(3);
    EXPECT_EQ(properties.layerId(), 2) << "switching never resets a template";
}

TEST_F(CadToolProperties, SetToolAlwaysNotifies)
{
    properties.setTool(0);
    EXPECT_EQ(owner.toolChanges, 1);
    EXPECT_EQ(properties.layerId(), -1);
    properties.setTool(0);
    EXPECT_EQ(owner.toolChanges, 2);
    EXPECT_EQ(properties.line.layer_id, 0) << "no template moves for a tool without one";
}

TEST_F(CadToolProperties, LineToolLabelsUseTheVertexPointTemplate)
{
    properties.setTool(3);
    properties.setPointCode(QStringLiteral("TREE"));
    properties.setDisplayHeight(false);
    properties.setColor(0xff010203u);
    properties.setPointOnVertex(true);
    EXPECT_EQ(properties.linePoint.code, QStringLiteral("TREE"));
    EXPECT_FALSE(properties.linePoint.display_height);
    EXPECT_TRUE(properties.point.code.isEmpty());
    EXPECT_EQ(properties.line.color, 0xff010203u);
    EXPECT_FALSE(properties.linePoint.color.has_value());
    EXPECT_EQ(properties.layerId(), properties.line.layer_id);
    EXPECT_TRUE(properties.pointOnVertex());

    properties.setTool(6);
    EXPECT_TRUE(properties.pointCode().isEmpty());
    EXPECT_TRUE(properties.displayHeight());
    EXPECT_FALSE(properties.pointOnVertex());
    properties.setPointOnVertex(false);
    properties.setTool(3);
    EXPECT_TRUE(properties.pointOnVertex()) << "only the line tool stores the option";
    EXPECT_EQ(properties.pointCode(), QStringLiteral("TREE"));
}

TEST_F(CadToolProperties, SettersOfAbsentPropertiesDoNothing)
{
    properties.setTool(4);
    properties.setFontSize(12);
    properties.setPointCode(QStringLiteral("X"));
    properties.setDisplayName(false);
    properties.setMeasurementOffset(2.0f);
    properties.setDisplaySlope(true);
    EXPECT_EQ(properties.fontSize(), 0);
    EXPECT_FALSE(properties.isFontSizeSet());
    EXPECT_TRUE(properties.pointCode().isEmpty());
    EXPECT_FALSE(properties.displaySlope());

    properties.setTool(7);
    EXPECT_EQ(properties.fontSize(), 10);
    EXPECT_EQ(properties.measurementOffset(), 0.0f);
    EXPECT_FALSE(properties.displaySlope());
    properties.setMeasurementOffset(2.0f);
    properties.setDisplaySlope(true);
    properties.setTool(8);
    EXPECT_EQ(properties.measurementOffset(), 0.0f) << "each measuring tool has its own template";
    EXPECT_FALSE(properties.displaySlope());
    properties.setTool(7);
    EXPECT_EQ(properties.measurementOffset(), 2.0f);
    EXPECT_TRUE(properties.displaySlope());
    EXPECT_TRUE(properties.point.display_name);
}
