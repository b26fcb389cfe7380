#pragma once

#include "model/Origin.h"
#include "model/cad/SimplePoint.h"
#include "view/cad/ControllerTypes.h"
#include "view/cad/CurrentItem.h"
#include "view/cad/EditBackup.h"
#include "view/cad/ElementIndexMap.h"
#include "view/cad/SnapperOptions.h"
#include "view/cad/ToolProperties.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QStateMachine>

#include <Eigen/Core>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HolmvarenGeometryData;
class HolmvarenProject;

namespace cad {

namespace FilterSelector {
class Plain;
}

// The working plane as user coordinate system; a zero xAxis means that no x
// direction is set.
struct WorkPlane
{
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    Eigen::Vector3d normal = Eigen::Vector3d::UnitZ();
    Eigen::Vector3d xAxis = Eigen::Vector3d::Zero();
};

// A snapped position with the origin it is relative to.
struct SnapPosition
{
    RenderUtility::SimplePoint position;
    Origin origin;
};

// The editing controller of one CAD-capable view: the tool state machine, the
// current and hovered items, tool templates, selection, rubber band, move
// vector, working plane and snap configuration of the project's CAD data. It
// reports only through its signals (no slots; listeners use functor
// connections) and is fed only through posted events. Shared through
// std::shared_ptr, no Qt parent; GUI thread only. The state machine starts on
// the first pass of the event loop after construction.
class Controller : public QObject
{
    Q_OBJECT
public:
    enum Tool : int {
        NoTool = 0,
        Edit = 1,
        Selection = 2,
        DrawLine = 3,
        DrawCircle = 4,
        DrawArc = 5,
        DrawPoint = 6,
        Measure = 7,
        MeasureArea = 8,
        PointSnapping = 9,
        ColorPick = 10,
        VolumeSurface = 11,
        Orthoplane = 12,
        Move = 13,
        Copy = 14,
        Trim = 15,
        Extend = 16,
        Intersect = 17,
        Join = 18,
        Explode = 19,
        Break = 20,
    };
    Q_ENUM(Tool)

    using CurrentItem = cad::CurrentItem;
    using ToolProperties = cad::ToolProperties;
    using EditBackup = cad::EditBackup;
    // The holders of what the cursor is over; the item kinds derive from Base.
    struct HoveredItem
    {
        struct Base
        {
            virtual ~Base() = default;
        };
    };

    explicit Controller(std::shared_ptr<HolmvarenProject> const &project);
    ~Controller() override;
    Controller(const Controller &) = delete;
    Controller &operator=(const Controller &) = delete;

    // Accessors.
    std::shared_ptr<HolmvarenGeometryData> geometryData() const;
    QRect selectArea() const { return mSelectArea; }
    // True when the band is valid and was dragged from right to left.
    bool isRightToLeftSelectArea() const;
    bool infoBoxEnabled() const { return mInfoBoxEnabled; }
    bool hasSnapMode(int const &mode) const;
    bool isPlaneChanging() const { return planeChanging; }
    bool hasPlane() const { return !mPlanePoints.empty(); }
    const WorkPlane &workPlane() const { return mWorkPlane; }
    const std::vector<Eigen::Vector3d> &planePoints() const { return mPlanePoints; }
    // The snappers of cached items and UCS extrusion read it.
    const std::optional<SnapPosition> *lastSnapPosition() const { return &mLastSnapPosition; }
    bool useUCS() const { return mSnapperOptions.useUCS(); }
    SnapperOptionsCAD *snapperOptions() { return &mSnapperOptions; }
    const SnapperOptionsCAD *snapperOptions() const { return &mSnapperOptions; }
    bool lineInfoDistance2D() const { return mLineInfoDistance2D; }
    bool lineInfoDistance3D() const { return mLineInfoDistance3D; }
    bool lineInfoTotalDistance2D() const { return mLineInfoTotalDistance2D; }
    bool lineInfoTotalDistance3D() const { return mLineInfoTotalDistance3D; }
    bool lineInfoSlope() const { return mLineInfoSlope; }
    bool lineInfoHeight() const { return mLineInfoHeight; }

    // Setters that store and emit.
    void setBaseCursor(QCursor const &cursor);
    // Stores only; no signal.
    void setInfoBoxEnabled(bool enabled) { mInfoBoxEnabled = enabled; }
    void setSnapByModes(bool enable);
    // Stores the radius (whatever snapByModes) and announces it.
    void setInterpolateSnapperRadius(double radius);
    // Stores the six flags, emits currentItemChanged().
    void setLineInfoOptions(bool distance2D, bool distance3D, bool slope, bool height, bool totalDistance2D,
                            bool totalDistance3D);
    // Appends or removes mode; always emits currentSnapModeChanged().
    void setSnapMode(int const &mode, bool on);
    // Stores the cloud snapper mode (0 none, 1 interpolating, 2 cloud point)
    // and announces it, except in the edit tool without a current item.
    void setCloudSnapperMode(int mode);

    // Snapper switches: each only emits.
    void enableCloudSnappers(int mode);
    void enableFunctionSnappers(Snappers::Functions function);

    // The rubber band; p is the mouse event's local position. The anchor is
    // rounded, the moving corner truncated toward zero.
    void beginSelectArea(QPointF p);
    void updateSelectArea(QPointF p);
    void clearSelectArea();

    // Move and copy: absolute base point and target minus base point.
    void setMoveBasePoint(RenderUtility::SimplePoint p, Origin o);
    void setMoveTarget(RenderUtility::SimplePoint p, Origin o);

    // Stored positions of the item's element relative to o (colour zero). The
    // element is the one at the item's index when its uid matches, else the
    // one with that uid; when it is gone the item's own copy answers.
    RenderUtility::SimplePoint storedCircleCentre(const CurrentItem::CircleItem &item, const Origin &o) const;
    RenderUtility::SimplePoint storedArcCentre(const CurrentItem::ArcItem &item, const Origin &o) const;
    RenderUtility::SimplePoint storedArcPoint(const CurrentItem::ArcPointItem &item, const Origin &o) const;
    RenderUtility::SimplePoint storedPointLocation(const CurrentItem::PointItem &item, const Origin &o) const;
    RenderUtility::SimplePoint storedLineVertex(const CurrentItem::LineVertexItem &item, const Origin &o) const;
    RenderUtility::SimplePoint storedMeasurementVertex(const CurrentItem::MeasurementVertexItem &item,
                                                       const Origin &o) const;

    // Tool switching: posts the switch (dropped while the machine is not
    // running) after storing the tool in the tool properties; tools outside
    // 0 to 20 are ignored. Move, copy, join and explode first capture the
    // edit backup unless move or copy is active.
    void switchTool(Tool tool);
    void switchToEditTool() { switchTool(Edit); }
    // Posts one cluster of the list's snap candidates, then its other events
    // in list order; the list is empty afterwards. A machine that is not
    // running gets nothing: the events are deleted.
    void postSnapperEvents(QList<QEvent *> &events);

    // Records in editedElements the stored element the current item stands for.
    void recordEditedElement();
    // Selection operations.
    void clearSelection();
    void confirmSelectArea(bool add);
    void cancelSelection();
    bool isSelectionEmpty() const { return selection.empty(); }

    // Fields the tool states work on.
    std::shared_ptr<HoveredItem::Base> hoveredItem;
    CurrentItem currentItem;
    ToolProperties toolProperties;
    RenderUtility::SnapModeOptions snapModes;
    ElementIndexMap selection;
    ElementIndexMap editedElements;
    Eigen::Vector3d moveBasePoint = Eigen::Vector3d::Zero();
    Eigen::Vector3d moveVector = Eigen::Vector3d::Zero();
    EditBackup editBackup;
    QStateMachine machine;
    QCursor baseCursor;
    double interpolateSnapperRadius = 5.0;
    int cloudSnapperMode = 2;
    bool snapByModes = false;
    bool infoBoxVisible = true;
    bool planeChanging = false;
    std::optional<Eigen::Vector3d> planeCursor;

signals:
    void started();
    void toolSwitched(Tool tool);
    void toolSwitchFinalized();
    void hoveredItemChanged();
    void currentItemChanged();
    void currentToolChanged();
    void currentSnapModeChanged(RenderUtility::SnapModeOptions snap_modes);
    void infoDataChanged(std::shared_ptr<InfoData::AbstractData> info);
    void selectAreaChanged();
    void selectAreaConfirmed(bool append);
    void selectedItemsChanged();
    void baseCursorChanged(QCursor cursor);
    void planeDataChanged();
    void planeChangingChanged();
    void toolUCSChanged();
    void snapByModesChanged(bool enable);
    void interpolateSnapperRadiusChanged(double radius);
    void cloudPointSnapperEnableChanged(bool enable);
    void interpolateSnapperEnableChanged(bool enable);
    void lineSnappersEnableChanged(bool enable);
    void circleSnappersEnableChanged(bool enable);
    void arcSnappersEnableChanged(bool enable);
    void measurementSnappersEnableChanged(bool enable);
    void pointSnapperEnableChanged(bool enable);
    void volumeSnapperEnableChanged(bool enable);
    void triangleSnapperEnableChanged(bool enable);
    void functionSnappersEnableChanged(Snappers::Functions function);

private:
    // Connects the item holder and the tool properties to this controller.
    class Link : public CurrentItem::Owner, public ToolProperties::Owner
    {
    public:
        explicit Link(Controller *controller) : controller(controller) {}
        HolmvarenGeometryData *geometryData() const override;
        void notifyCurrentItemChanged() override;
        void notifyCurrentToolChanged() override;
        void postSnapperEvents(QList<QEvent *> &events) override;
        Controller *const controller;
    };

    // Builds the tool states and their switches and arranges the start.
    void initStateMachine();
    void onMachineStarted();
    // The exit action of a tool state, as far as the controller has it today.
    std::function<void()> toolStateExit(Tool tool);

    const std::shared_ptr<HolmvarenProject> project;
    Link mLink{this};
    QPoint selectAnchor;
    QRect mSelectArea;
    bool mInfoBoxEnabled = true;
    bool mLineInfoDistance2D = false;
    bool mLineInfoDistance3D = false;
    bool mLineInfoTotalDistance2D = false;
    bool mLineInfoTotalDistance3D = false;
    bool mLineInfoSlope = false;
    bool mLineInfoHeight = false;
    std::vector<Eigen::Vector3d> mPlanePoints;
    WorkPlane mWorkPlane;
    SnapperOptionsCAD mSnapperOptions;
    std::optional<SnapPosition> mLastSnapPosition;
    // The filter-selector every snap transition of the tool states derives from.
    std::shared_ptr<FilterSelector::Plain> baseSnapFilter;
};

} // namespace cad
