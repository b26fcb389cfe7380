#include "view/cad/ToolProperties.h"

#include <type_traits>

namespace cad {

namespace {
using G = HolmvarenGeometryData;
constexpr unsigned int OpaqueBlack = 0xff000000u;
constexpr int UnsetFontSize = 10;
} // namespace

ToolProperties::ToolProperties(Owner *owner) : mOwner(owner)
{
    areaMeasurement.closed = true;
    areaMeasurement.display_dist_3d = false;
    areaMeasurement.display_total_distance_2d = false;
    areaMeasurement.display_total_distance_3d = false;
    areaMeasurement.display_area_3d = true;
}

template <class Part> const Part *ToolProperties::activeTemplate() const
{
    const auto part = [](const auto &element) -> const Part * {
        if constexpr (std::is_base_of_v<Part, std::decay_t<decltype(element)>>)
            return &element;
        else
            return nullptr;
    };
    switch (mTool) {
    case 3: return part(line);
    case 4: return part(circle);
    case 5: return part(arc);
    case 6: return part(point);
    case 7: return part(measurement);
    case 8: return part(areaMeasurement);
    default: return nullptr;
    }
}

const HolmvarenGeometryData::Point *ToolProperties::labelTemplate() const
{
    switch (mTool) {
    case 3: return &linePoint;
    case 6: return &point;
    default: return nullptr;
    }
}

void ToolProperties::setTool(int tool)
{
    mTool = tool;
    if (const HolmvarenGeometryData *data = mOwner->geometryData())
        setLayerId(data->selected_layer);
    mOwner->notifyCurrentToolChanged();
}

int ToolProperties::layerId() const
{
    const auto *part = activeTemplate<G::ElementLayerId>();
    return part ? part->layer_id : -1;
}

void ToolProperties::setLayerId(int id)
{
    const HolmvarenGeometryData *data = mOwner->geometryData();
    auto *part = writable(activeTemplate<G::ElementLayerId>());
    if (part && data && data->layers.contains(id))
        part->layer_id = id;
}

HolmvarenGeometryData::Layer ToolProperties::templateLayer() const
{
    // Read at every call: layers change under the tool without notice.
    const HolmvarenGeometryData *data = mOwner->geometryData();
    return data ? data->layer(layerId()) : HolmvarenGeometryData::Layer();
}

bool ToolProperties::isColorSet() const
{
    const auto *part = activeTemplate<G::ElementColor>();
    return part && part->color.has_value();
}

int ToolProperties::colorState() const
{
    if (!activeTemplate<G::ElementColor>())
        return 0;
    return isColorSet() ? 2 : 3;
}

void ToolProperties::setColor(unsigned int rgb)
{
    if (auto *part = writable(activeTemplate<G::ElementColor>()))
        part->color = rgb;
}

void ToolProperties::resetColor()
{
    if (auto *part = writable(activeTemplate<G::ElementColor>()))
        part->color.reset();
}

unsigned int ToolProperties::effectiveColor() const
{
    const auto *part = activeTemplate<G::ElementColor>();
    if (!part)
        return 0;
    if (part->color)
        return *part->color;
    return templateLayer().color.value_or(OpaqueBlack);
}

bool ToolProperties::isLineWeightSet() const
{
    const auto *part = activeTemplate<G::ElementLineWeight>();
    return part && part->line_weight.has_value();
}

int ToolProperties::lineWeightState() const
{
    if (!activeTemplate<G::ElementLineWeight>())
        return 0;
    return isLineWeightSet() ? 2 : 3;
}

void ToolProperties::setLineWeight(float weight)
{
    if (auto *part = writable(activeTemplate<G::ElementLineWeight>()))
        part->line_weight = weight;
}

void ToolProperties::resetLineWeight()
{
    if (auto *part = writable(activeTemplate<G::ElementLineWeight>()))
        part->line_weight.reset();
}

float ToolProperties::effectiveLineWeight() const
{
    const auto *part = activeTemplate<G::ElementLineWeight>();
    if (!part)
        return 1.0f;
    if (part->line_weight)
        return *part->line_weight;
    return templateLayer().line_weight.value_or(1.0f);
}

bool ToolProperties::isFontSizeSet() const
{
    const auto *part = activeTemplate<G::ElementFontSize>();
    return part && part->font_size.has_value();
}

int ToolProperties::fontSize() const
{
    const auto *part = activeTemplate<G::ElementFontSize>();
    return part ? part->font_size.value_or(UnsetFontSize) : 0;
}

void ToolProperties::setFontSize(int size)
{
    if (auto *part = writable(activeTemplate<G::ElementFontSize>()))
        part->font_size = size;
}

QString ToolProperties::pointCode() const
{
    const auto *part = labelTemplate();
    return part ? part->code : QString();
}

void ToolProperties::setPointCode(const QString &code)
{
    if (auto *part = writable(labelTemplate()))
        part->code = code;
}

bool ToolProperties::pointFlag(PointFlag flag) const
{
    const auto *part = labelTemplate();
    return part && part->*flag;
}

void ToolProperties::setPointFlag(PointFlag flag, bool value)
{
    if (auto *part = writable(labelTemplate()))
        part->*flag = value;
}

bool ToolProperties::displayName() const { return pointFlag(&HolmvarenGeometryData::Point::display_name); }
void ToolProperties::setDisplayName(bool display) { setPointFlag(&HolmvarenGeometryData::Point::display_name, display); }
bool ToolProperties::displayHeight() const { return pointFlag(&HolmvarenGeometryData::Point::display_height); }
void ToolProperties::setDisplayHeight(bool display) { setPointFlag(&HolmvarenGeometryData::Point::display_height, display); }
bool ToolProperties::displayCode() const { return pointFlag(&HolmvarenGeometryData::Point::display_code); }
void ToolProperties::setDisplayCode(bool display) { setPointFlag(&HolmvarenGeometryData::Point::display_code, display); }

void ToolProperties::setPointOnVertex(bool on)
{
    if (isLineTool())
        mPointOnVertex = on;
}

float ToolProperties::measurementOffset() const
{
    const auto *part = activeTemplate<G::Measurement>();
    return part ? part->offset : 0.0f;
}

void ToolProperties::setMeasurementOffset(float offset)
{
    if (auto *part = writable(activeTemplate<G::Measurement>()))
        part->offset = offset;
}

bool ToolProperties::isClosed() const
{
    const auto *part = activeTemplate<G::Measurement>();
    return part && part->closed;
}

bool ToolProperties::measurementFlag(MeasurementFlag flag) const
{
    const auto *part = activeTemplate<G::Measurement>();
    return part && part->*flag;
}

void ToolProperties::setMeasurementFlag(MeasurementFlag flag, bool value)
{
    if (auto *part = writable(activeTemplate<G::Measurement>()))
        part->*flag = value;
}

using M = G::Measurement;
bool ToolProperties::displayAzimuth() const { return measurementFlag(&M::display_azimuth); }
void ToolProperties::setDisplayAzimuth(bool display) { setMeasurementFlag(&M::display_azimuth, display); }
bool ToolProperties::displayDistance2D() const { return measurementFlag(&M::display_dist_2d); }
void ToolProperties::setDisplayDistance2D(bool display) { setMeasurementFlag(&M::display_dist_2d, display); }
bool ToolProperties::displayDistance3D() const { return measurementFlag(&M::display_dist_3d); }
void ToolProperties::setDisplayDistance3D(bool display) { setMeasurementFlag(&M::display_dist_3d, display); }
bool ToolProperties::displayArea2D() const { return measurementFlag(&M::display_area_2d); }
void ToolProperties::setDisplayArea2D(bool display) { setMeasurementFlag(&M::display_area_2d, display); }
bool ToolProperties::displayArea3D() const { return measurementFlag(&M::display_area_3d); }
void ToolProperties::setDisplayArea3D(bool display) { setMeasurementFlag(&M::display_area_3d, display); }
bool ToolProperties::displaySlope() const { return measurementFlag(&M::display_slope); }
void ToolProperties::setDisplaySlope(bool display) { setMeasurementFlag(&M::display_slope, display); }
bool ToolProperties::displayDHeight() const { return measurementFlag(&M::display_delta_height); }
void ToolProperties::setDisplayDHeight(bool display) { setMeasurementFlag(&M::display_delta_height, display); }
bool ToolProperties::displayAngle2D() const { return measurementFlag(&M::display_angle_2d); }
void ToolProperties::setDisplayAngle2D(bool display) { setMeasurementFlag(&M::display_angle_2d, display); }
bool ToolProperties::displayTotalDistance2D() const { return measurementFlag(&M::display_total_distance_2d); }
void ToolProperties::setDisplayTotalDistance2D(bool display) { setMeasurementFlag(&M::display_total_distance_2d, display); }
bool ToolProperties::displayTotalDistance3D() const { return measurementFlag(&M::display_total_distance_3d); }
void ToolProperties::setDisplayTotalDistance3D(bool display) { setMeasurementFlag(&M::display_total_distance_3d, display); }

} // namespace cad
