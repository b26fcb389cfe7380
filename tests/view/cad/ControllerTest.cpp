#include "view/cad/Controller.h"

#include "model/HolmvarenProject.h"
#include "model/cad/HolmvarenGeometryData.h"

#include "tests/common/cad/CadScenario.h"

#include <gtest/gtest.h>

#include <QMetaMethod>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

using cad::Controller;
using cadtest::CadScenario;
using Data = HolmvarenGeometryData;

namespace {

RenderUtility::SimplePoint at(float x, float y, float z)
{
    RenderUtility::SimplePoint p;
    p.position = QVector3D(x, y, z);
    return p;
}

Origin originOf(const Data &data) { return {data.origin.x(), data.origin.y(), data.origin.z()}; }

// An item standing for the stored element at index.
template <class I, class E> I storedItem(const Origin &origin, int index, const E &element)
{
    I item;
    item.origin = origin;
    if constexpr (!std::is_same_v<I, Controller::CurrentItem::PointItem>)
        item.stored = true;
    item.index = index;
    item.element = element;
    return item;
}

} // namespace

TEST(CadController, DeclaresTheTwentySevenSignalsInOrder)
{
    const QStringList expected{"started()",
                               "toolSwitched(Tool)",
                               "toolSwitchFinalized()",
                               "hoveredItemChanged()",
                               "currentItemChanged()",
                               "currentToolChanged()",
                               "currentSnapModeChanged(RenderUtility::SnapModeOptions)",
                               "infoDataChanged(std::shared_ptr<InfoData::AbstractData>)",
                               "selectAreaChanged()",
                               "selectAreaConfirmed(bool)",
                               "selectedItemsChanged()",
                               "baseCursorChanged(QCursor)",
                               "planeDataChanged()",
                               "planeChangingChanged()",
                               "toolUCSChanged()",
                               "snapByModesChanged(bool)",
                               "interpolateSnapperRadiusChanged(double)",
                               "cloudPointSnapperEnableChanged(bool)",
                               "interpolateSnapperEnableChanged(bool)",
                               "lineSnappersEnableChanged(bool)",
                               "circleSnappersEnableChanged(bool)",
                               "arcSnappersEnableChanged(bool)",
                               "measurementSnappersEnableChanged(bool)",
                               "pointSnapperEnableChanged(bool)",
                               "volumeSnapperEnableChanged(bool)",
                               "triangleSnapperEnableChanged(bool)",
                               "functionSnappersEnableChanged(Snappers::Functions)"};
    const QMetaObject &meta = Controller::staticMetaObject;
    QStringList declared;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            declared << QString::fromLatin1(meta.method(i).methodSignature());
    EXPECT_EQ(declared, expected);
}

TEST(CadController, FreshControllerDefaults)
{
    CadScenario s(false);
    const Controller &c = *s.controller;
    EXPECT_FALSE(c.hasPlane());
    EXPECT_EQ(c.workPlane().origin, Eigen::Vector3d::Zero());
    EXPECT_EQ(c.workPlane().normal, Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(c.workPlane().xAxis, Eigen::Vector3d::Zero());
    EXPECT_EQ(c.snapModes, (RenderUtility::SnapModeOptions{4, 2, 0, 5}));
    EXPECT_FALSE(c.hasSnapMode(1));
    EXPECT_EQ(c.interpolateSnapperRadius, 5.0);
    EXPECT_EQ(c.cloudSnapperMode, 2);
    EXPECT_EQ(c.toolProperties.tool(), 1);
    EXPECT_FALSE(c.snapByModes);
    EXPECT_TRUE(c.infoBoxEnabled());
    EXPECT_TRUE(c.infoBoxVisible);
    EXPECT_FALSE(c.useUCS());
    EXPECT_FALSE(c.lastSnapPosition()->has_value());
    EXPECT_EQ(c.selectArea(), QRect());
    EXPECT_FALSE(c.isRightToLeftSelectArea());
    EXPECT_TRUE(c.selection.empty());
    EXPECT_EQ(c.geometryData(), s.project->geometryData());
}

TEST(CadController, RubberBandKnownAnswers)
{
    struct Row
    {
        const char *name;
        QPointF begin;
        std::optional<QPointF> moveTo;
        QRect area;
        bool rightToLeft;
    };
    const Row rows[] = {
        {"dragged right to left", {100, 100}, QPointF(40, 60), QRect(QPoint(40, 60), QPoint(100, 100)), true},
        {"dragged left to right", {40, 60}, QPointF(100, 100), QRect(QPoint(40, 60), QPoint(100, 100)), false},
        {"only started", {40, 60}, std::nullopt, QRect(QPoint(40, 60), QPoint(40, 60)), false},
        {"anchor rounds half up", {-0.5, 2.5}, std::nullopt, QRect(QPoint(0, 3), QPoint(0, 3)), false},
        {"anchor rounds, corner truncates", {10.6, 10.6}, QPointF(10.6, 10.6), QRect(QPoint(10, 10), QPoint(11, 11)),
         true},
        {"negative corner truncates toward zero", {0, 0}, QPointF(-3.7, -0.2), QRect(QPoint(-3, 0), QPoint(0, 0)),
         true},
    };
    CadScenario s(false);
    Controller &c = *s.controller;
    for (const Row &row : rows) {
        s.log.entries.clear();
        c.beginSelectArea(row.begin);
        if (row.moveTo)
            c.updateSelectArea(*row.moveTo);
        EXPECT_EQ(c.selectArea(), row.area) << row.name;
        EXPECT_EQ(c.isRightToLeftSelectArea(), row.rightToLeft) << row.name;
        EXPECT_EQ(s.log.count("selectAreaChanged"), row.moveTo ? 2 : 1) << row.name;
    }
    c.clearSelectArea();
    EXPECT_EQ(c.selectArea(), QRect());
    EXPECT_FALSE(c.isRightToLeftSelectArea());
}

TEST(CadController, SettersStoreAndEmit)
{
    CadScenario s(false);
    Controller &c = *s.controller;

    // A radius given while snapping is not by modes is kept (it used to be dropped).
    c.setInterpolateSnapperRadius(8.0);
    EXPECT_EQ(c.interpolateSnapperRadius, 8.0);
    c.setSnapByModes(true);
    c.setBaseCursor(QCursor(Qt::CrossCursor));
    c.setInfoBoxEnabled(false);
    EXPECT_FALSE(c.infoBoxEnabled());
    c.setLineInfoOptions(true, false, true, false, false, true);
    EXPECT_TRUE(c.lineInfoDistance2D());
    EXPECT_FALSE(c.lineInfoDistance3D());
    EXPECT_TRUE(c.lineInfoSlope());
    EXPECT_FALSE(c.lineInfoHeight());
    EXPECT_FALSE(c.lineInfoTotalDistance2D());
    EXPECT_TRUE(c.lineInfoTotalDistance3D());
    EXPECT_EQ(c.baseCursor.shape(), Qt::CrossCursor);
    EXPECT_EQ(s.log.entries, (QStringList{"interpolateSnapperRadiusChanged(8)", "snapByModesChanged(true)",
                                          "baseCursorChanged(2)", "currentItemChanged"}));
}

TEST(CadController, SnapModesAndSnapperSwitches)
{
    struct Row
    {
        int mode;
        bool on;
        RenderUtility::SnapModeOptions after;
    };
    const Row rows[] = {{2, true, {4, 2, 0, 5}}, {2, false, {4, 0, 5}}, {6, true, {4, 0, 5, 6}},
                        {1, false, {4, 0, 5, 6}}, {4, false, {0, 5, 6}},  {4, true, {0, 5, 6, 4}}};
    CadScenario s(false);
    Controller &c = *s.controller;
    for (const Row &row : rows) {
        s.log.entries.clear();
        c.setSnapMode(row.mode, row.on);
        EXPECT_EQ(c.snapModes, row.after) << row.mode << ' ' << row.on;
        EXPECT_EQ(s.log.entries.size(), 1); // emitted also when nothing changed
    }

    s.log.entries.clear();
    for (int mode : {0, 1, 2})
        c.enableCloudSnappers(mode);
    c.enableFunctionSnappers(Snappers::Trim);
    EXPECT_EQ(s.log.entries,
              (QStringList{"cloudPointSnapperEnableChanged(false)", "interpolateSnapperEnableChanged(false)",
                           "cloudPointSnapperEnableChanged(false)", "interpolateSnapperEnableChanged(true)",
                           "cloudPointSnapperEnableChanged(true)", "interpolateSnapperEnableChanged(false)",
                           "functionSnappersEnableChanged(1)"}));
}

TEST(CadController, CloudSnapperModeIsSilentInTheEditToolWithoutItem)
{
    CadScenario s(false);
    Controller &c = *s.controller;
    ASSERT_TRUE(c.toolProperties.isEditTool());
    c.setCloudSnapperMode(1);
    EXPECT_EQ(c.cloudSnapperMode, 1);
    EXPECT_TRUE(s.log.entries.isEmpty());

    c.currentItem.setStoredPoint(s.data().points.at(0), originOf(s.data()), 0, false);
    c.setCloudSnapperMode(2);
    EXPECT_EQ(s.log.entries,
              (QStringList{"cloudPointSnapperEnableChanged(true)", "interpolateSnapperEnableChanged(false)"}));

    c.currentItem.item.reset();
    c.switchTool(Controller::DrawLine);
    s.log.entries.clear();
    c.setCloudSnapperMode(0);
    EXPECT_EQ(s.log.entries,
              (QStringList{"cloudPointSnapperEnableChanged(false)", "interpolateSnapperEnableChanged(false)"}));
}

TEST(CadController, MoveVectorIsTakenInWorldCoordinates)
{
    CadScenario s(false);
    Controller &c = *s.controller;
    c.setMoveBasePoint(at(1.5f, 2.0f, -1.0f), Origin{500000.0, 5000000.0, 100.0});
    EXPECT_EQ(c.moveBasePoint, Eigen::Vector3d(500001.5, 5000002.0, 99.0));
    c.setMoveTarget(at(0.5f, 0.0f, 0.0f), Origin{500010.0, 5000000.0, 100.0});
    EXPECT_EQ(c.moveVector, Eigen::Vector3d(9.0, -2.0, 1.0));
}

// The lookups read the stored element, re-expressed relative to the given
// origin; an item whose index went stale finds its element by uid, and one
// whose element is gone answers from its own copy.
TEST(CadController, StoredLookupsFollowTheUidOfAStaleIndex)
{
    CadScenario s(false);
    Controller &c = *s.controller;
    Data &data = s.data();
    const Origin dataOrigin = originOf(data);
    const Origin shifted{dataOrigin.x + 10.0, dataOrigin.y, dataOrigin.z - 1.0};

    using C = Controller::CurrentItem;
    auto vertex = storedItem<C::LineVertexItem>(dataOrigin, 1, data.lines.at(1));
    vertex.vertexIndex = 2;
    EXPECT_EQ(c.storedLineVertex(vertex, shifted).position, QVector3D(20, 5, 2));
    const auto circle = storedItem<C::CircleItem>(dataOrigin, 0, data.circles.at(0));
    EXPECT_EQ(c.storedCircleCentre(circle, shifted).position, QVector3D(30, 40, 1));
    const auto arc = storedItem<C::ArcItem>(dataOrigin, 0, data.arcs.at(0));
    EXPECT_EQ(c.storedArcCentre(arc, dataOrigin).position, QVector3D(60, 0, 0));
    auto arcPoint = storedItem<C::ArcPointItem>(dataOrigin, 0, data.arcs.at(0));
    arcPoint.pointAngle = 90.0f;
    const QVector3D onArc = c.storedArcPoint(arcPoint, dataOrigin).position;
    EXPECT_NEAR(onArc.x(), 60.0f, 1e-4f);
    EXPECT_NEAR(onArc.y(), 2.0f, 1e-4f);
    const auto point = storedItem<C::PointItem>(dataOrigin, 0, data.points.at(0));
    EXPECT_EQ(c.storedPointLocation(point, dataOrigin).position, QVector3D(1, 2, 3));
    auto measurementVertex = storedItem<C::MeasurementVertexItem>(dataOrigin, 0, data.measurements.at(0));
    measurementVertex.vertexIndex = 2;
    EXPECT_EQ(c.storedMeasurementVertex(measurementVertex, shifted).position, QVector3D(-2, -9, 3));

    // The stored line moves (its index goes stale) and changes; the lookup follows its uid.
    std::swap(data.lines[1], data.lines[2]);
    data.lines[2].vertices[2].position = QVector3D(31, 6, 1);
    EXPECT_EQ(c.storedLineVertex(vertex, dataOrigin).position, QVector3D(31, 6, 1));

    // The element is gone: the item's copy answers, never another element.
    data.removeLines({2}, false);
    EXPECT_EQ(c.storedLineVertex(vertex, dataOrigin).position, QVector3D(30, 5, 1));
    vertex.vertexIndex = 7;
    EXPECT_EQ(c.storedLineVertex(vertex, dataOrigin).position, QVector3D());
}

TEST(CadController, SelectionOperationsEmitInOrder)
{
    struct Row
    {
        const char *name;
        std::function<void(Controller &)> run;
        QStringList emitted;
    };
    const Row rows[] = {
        {"confirm without add", [](Controller &c) { c.confirmSelectArea(false); },
         {"selectedItemsChanged", "selectAreaConfirmed(false)", "selectAreaChanged"}},
        {"confirm with add", [](Controller &c) { c.confirmSelectArea(true); },
         {"selectAreaConfirmed(true)", "selectAreaChanged"}},
        {"cancel", [](Controller &c) { c.cancelSelection(); }, {"selectedItemsChanged", "selectAreaChanged"}},
        {"clear", [](Controller &c) { c.clearSelection(); }, {"selectedItemsChanged"}},
    };
    for (const Row &row : rows) {
        CadScenario s(false);
        Controller &c = *s.controller;
        cad::insertElement(c.selection, 1, 2);
        c.beginSelectArea({5, 5});
        c.updateSelectArea({50, 50});
        s.log.entries.clear();
        row.run(c);
        EXPECT_EQ(s.log.entries, row.emitted) << row.name;
        const bool added = QString(row.name) == "confirm with add";
        EXPECT_EQ(c.isSelectionEmpty(), !added) << row.name;
        EXPECT_EQ(c.selectArea().isValid(), QString(row.name) == "clear") << row.name;
    }
}

TEST(CadController, RecordEditedElementPerItemKind)
{
    using C = Controller::CurrentItem;
    struct Row
    {
        const char *name;
        std::function<std::shared_ptr<RenderUtility::GeometryDataCurrentItem::Base>(const Data &)> item;
        cad::ElementIndexMap after;
    };
    const cad::ElementIndexMap before{{4, {1}}};
    const auto stored = [](auto made, int index) {
        made->stored = true;
        made->index = index;
        return made;
    };
    const Row rows[] = {
        {"no item", [](const Data &) { return nullptr; }, {}},
        {"new line keeps the set", [](const Data &) { return std::make_shared<C::LineItem>(); }, before},
        {"stored line", [&](const Data &) { return stored(std::make_shared<C::LineItem>(), 2); }, {{1, {2}}}},
        {"stored line vertex", [&](const Data &) { return stored(std::make_shared<C::LineVertexItem>(), 1); },
         {{1, {1}}}},
        {"stored circle", [&](const Data &) { return stored(std::make_shared<C::CircleItem>(), 0); }, {{4, {0}}}},
        {"stored arc", [&](const Data &) { return stored(std::make_shared<C::ArcItem>(), 0); }, {{5, {0}}}},
        {"arc point clears", [&](const Data &) { return stored(std::make_shared<C::ArcPointItem>(), 0); }, {}},
        {"intersect preview clears", [](const Data &) { return std::make_shared<C::IntersectItem>(); }, {}},
        {"stored measurement vertex",
         [&](const Data &) { return stored(std::make_shared<C::MeasurementVertexItem>(), 0); }, {{2, {0}}}},
        {"new measurement keeps the set", [](const Data &) { return std::make_shared<C::MeasurementItem>(); }, before},
        {"point", [](const Data &) {
             auto made = std::make_shared<C::PointItem>();
             made->index = 0;
             return made;
         },
         {{3, {0}}}},
    };
    CadScenario s(false);
    Controller &c = *s.controller;
    for (const Row &row : rows) {
        c.editedElements = before;
        c.currentItem.item = row.item(s.data());
        c.recordEditedElement();
        EXPECT_EQ(c.editedElements, row.after) << row.name;
    }
    EXPECT_TRUE(s.log.entries.isEmpty());
}

TEST(CadController, EditBackupCapturesAndRestores)
{
    CadScenario s(false);
    Controller &c = *s.controller;
    Controller::EditBackup &backup = c.editBackup;
    const Origin origin = originOf(s.data());

    // Nothing to capture: later restores do nothing and emit nothing.
    backup.capture();
    backup.restore(true);
    EXPECT_TRUE(s.log.entries.isEmpty());

    // A selection wins over the current item and is given back as it was.
    c.selection = {{3, {0}}, {1, {2, 0}}};
    c.currentItem.setStoredCircle(s.data().circles.at(0), origin, 0, false);
    backup.capture();
    ASSERT_TRUE(backup.savedSelection.has_value());
    EXPECT_FALSE(backup.savedElement.set);
    c.selection = {{5, {0}}};
    backup.restore(true);
    EXPECT_EQ(c.selection, (cad::ElementIndexMap{{1, {2, 0}}, {3, {0}}}));
    EXPECT_FALSE(backup.savedSelection.has_value());
    EXPECT_EQ(s.log.entries, QStringList{"geomDataModelChanged(false)"});

    // A whole stored element with an empty selection.
    c.selection.clear();
    backup.capture();
    ASSERT_TRUE(backup.savedElement.set);
    EXPECT_EQ(backup.savedElement.index, 0);
    EXPECT_EQ(Controller::EditBackup::kindOf(*backup.savedElement.itemType), 4);
    backup.restore(true);
    EXPECT_EQ(c.selection, (cad::ElementIndexMap{{4, {0}}}));

    c.selection.clear();
    c.currentItem.setStoredArc(s.data().arcs.at(0), origin, 0, false);
    backup.capture();
    c.currentItem.item.reset();
    backup.restore(false);
    ASSERT_TRUE(c.currentItem.isArc());
    EXPECT_TRUE(c.currentItem.hasItem());
    EXPECT_TRUE(c.selection.empty());

    // Items a move does not take: a circle that follows the cursor, a vertex role.
    c.currentItem.setStoredCircle(s.data().circles.at(0), origin, 0, true);
    backup.capture();
    EXPECT_FALSE(backup.savedElement.set);
    auto vertex = std::make_shared<Controller::CurrentItem::LineVertexItem>();
    vertex->stored = true;
    vertex->index = 0;
    c.currentItem.item = vertex;
    backup.capture();
    EXPECT_FALSE(backup.savedElement.set);
    EXPECT_FALSE(backup.savedSelection.has_value());
}
