#pragma once

#include "model/cad/HolmvarenGeometryData.h"

#include <QString>

namespace cad {

// The style that the next element drawn with a drawing tool receives, one
// template per tool (3 line, 4 circle, 5 arc, 6 point, 7 measure, 8 measure
// area; linePoint for the points tool 3 puts on a new line's vertices), and
// the active tool. Getters of a property the active tool does not carry
// return a neutral value (false, 0, an empty string, -1); setters of such a
// property do nothing. Nothing of it is saved. GUI thread only.
class ToolProperties
{
public:
    // What the properties need of the controller that owns them.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // Returns the project's CAD data, or null when there is none.
        virtual HolmvarenGeometryData *geometryData() const = 0;
        // Emits the controller's currentToolChanged().
        virtual void notifyCurrentToolChanged() = 0;
    };

    // Starts with the edit tool and default templates; owner must outlive this.
    explicit ToolProperties(Owner *owner);

    // Tool tests.
    int tool() const { return mTool; }
    bool isEditTool() const { return mTool == 1; }
    bool isSelectionTool() const { return mTool == 2; }
    bool isLineTool() const { return mTool == 3; }
    bool isCircleTool() const { return mTool == 4; }
    bool isArcTool() const { return mTool == 5; }
    bool isPointTool() const { return mTool == 6; }
    bool isMeasurementTool() const { return mTool == 7; }
    bool isAreaMeasurementTool() const { return mTool == 8; }
    bool hasStyle() const { return mTool >= 3 && mTool <= 8; }

    // Stores the tool, moves its template to the CAD data's selected layer and
    // notifies the owner, whatever the tool.
    void setTool(int tool);
    int layerId() const;
    // Does nothing when no layer of the CAD data has id.
    void setLayerId(int id);

    bool isColorSet() const;
    // Returns 2 when set, 3 when by layer, 0 without template.
    int colorState() const;
    void setColor(unsigned int rgb);
    // Marks the colour by layer.
    void resetColor();
    // Returns the template's colour, else its layer's, else opaque black; 0 without template.
    unsigned int effectiveColor() const;

    bool isLineWeightSet() const;
    // Returns 2 when set, 3 when by layer, 0 for points and without template.
    int lineWeightState() const;
    void setLineWeight(float weight);
    void resetLineWeight();
    // Returns the template's weight, else its layer's, else 1.0.
    float effectiveLineWeight() const;

    bool isFontSizeSet() const;
    // Returns the size when set, else 10; 0 for tools without a font size.
    int fontSize() const;
    void setFontSize(int size);

    QString pointCode() const;
    void setPointCode(const QString &code);
    bool displayName() const;
    void setDisplayName(bool display);
    bool displayHeight() const;
    void setDisplayHeight(bool display);
    bool displayCode() const;
    void setDisplayCode(bool display);

    bool pointOnVertex() const { return isLineTool() && mPointOnVertex; }
    void setPointOnVertex(bool on);

    float measurementOffset() const;
    void setMeasurementOffset(float offset);
    bool isClosed() const;
    bool displayAzimuth() const;
    void setDisplayAzimuth(bool display);
    bool displayDistance2D() const;
    void setDisplayDistance2D(bool display);
    bool displayDistance3D() const;
    void setDisplayDistance3D(bool display);
    bool displayArea2D() const;
    void setDisplayArea2D(bool display);
    bool displayArea3D() const;
    void setDisplayArea3D(bool display);
    bool displaySlope() const;
    void setDisplaySlope(bool display);
    bool displayDHeight() const;
    void setDisplayDHeight(bool display);
    bool displayAngle2D() const;
    void setDisplayAngle2D(bool display);
    bool displayTotalDistance2D() const;
    void setDisplayTotalDistance2D(bool display);
    bool displayTotalDistance3D() const;
    void setDisplayTotalDistance3D(bool display);

    // The templates; element-creating actions read their style fields only.
    HolmvarenGeometryData::Line line;
    HolmvarenGeometryData::Circle circle;
    HolmvarenGeometryData::Arc arc;
    HolmvarenGeometryData::Point point;
    HolmvarenGeometryData::Point linePoint;
    HolmvarenGeometryData::Measurement measurement;
    HolmvarenGeometryData::Measurement areaMeasurement;

private:
    using MeasurementFlag = bool HolmvarenGeometryData::Measurement::*;
    using PointFlag = bool HolmvarenGeometryData::Point::*;

    // The active template as Part (a style mix-in or an element type); null
    // when the tool has no template or its template lacks Part.
    template <class Part> const Part *activeTemplate() const;
    // The point template of the label properties: point for 6, linePoint for 3.
    const HolmvarenGeometryData::Point *labelTemplate() const;
    template <class T> static T *writable(const T *part) { return const_cast<T *>(part); }

    // The layer of the active template, or a default one when it is gone.
    HolmvarenGeometryData::Layer templateLayer() const;
    bool measurementFlag(MeasurementFlag flag) const;
    void setMeasurementFlag(MeasurementFlag flag, bool value);
    bool pointFlag(PointFlag flag) const;
    void setPointFlag(PointFlag flag, bool value);

    Owner *mOwner;
    int mTool = 1;
    bool mPointOnVertex = false;
};

} // namespace cad
