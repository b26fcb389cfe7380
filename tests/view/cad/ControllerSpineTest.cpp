#include "view/cad/Controller.h"

#include "model/cad/HolmvarenGeometryData.h"
#include "view/cad/CadEvents.h"

#include "tests/common/cad/CadInputForwarder.h"
#include "tests/common/cad/CadRecorder.h"
#include "tests/common/cad/CadScenario.h"

#include <gtest/gtest.h>

#include <QAbstractTransition>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QState>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <array>
#include <memory>

using cad::Controller;
using cadtest::CadScenario;
using Data = HolmvarenGeometryData;

namespace {

const std::array<const char *, 21> stateLabels{
    "NoTool",  "Edit",         "Selection", "DrawLine",      "DrawCircle", "DrawArc", "DrawPoint",
    "Measure", "Measure",      "PointSnapping", "ColorPick", "VolumeSurface", "Orthoplane", "Move",
    "Copy",    "Trim",         "Extend",    "Intersect",     "Join",       "Explode", "Break"};

RenderUtility::SimplePoint at(float x, float y, float z)
{
    RenderUtility::SimplePoint p;
    p.position = QVector3D(x, y, z);
    return p;
}

QMouseEvent *mouse(QEvent::Type type, Qt::MouseButton button, QPointF pos = {10, 10})
{
    return new QMouseEvent(type, pos, pos, pos, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                           Qt::NoModifier);
}

// Sees every event the machine offers to its state, and never fires.
class Probe : public QAbstractTransition
{
public:
    QStringList seen;

protected:
    bool eventTest(QEvent *e) override
    {
        using namespace cad;
        if (!e || e->type() == QEvent::None)
            return false;
        if (e->type() == SnapperEventCluster::Type) {
            QStringList scores;
            for (const SnapperEventBase *candidate : static_cast<SnapperEventCluster *>(e)->events)
                scores << QString::number(double(candidate->score));
            seen << "cluster(" + scores.join(' ') + ')';
        } else if (const auto *v = dynamic_cast<ProgrammaticGeomdataLineVertexEvent *>(e)) {
            seen << QStringLiteral("lineVertex %1 %2 %3")
                        .arg(v->type() == v->Chosen ? "chosen" : "nothing")
                        .arg(v->elementIndex)
                        .arg(v->vertexIndex);
        } else if (const auto *m = dynamic_cast<ProgrammaticGeomdataMeasurementVertexEvent *>(e)) {
            seen << QStringLiteral("measurementVertex %1 %2 %3")
                        .arg(m->type() == m->Chosen ? "chosen" : "nothing")
                        .arg(m->elementIndex)
                        .arg(m->vertexIndex);
        } else if (const auto *a = dynamic_cast<ProgrammaticGeomdataArcPointEvent *>(e)) {
            seen << QStringLiteral("arcPoint %1 %2 %3")
                        .arg(a->type() == a->Chosen ? "chosen" : "nothing")
                        .arg(a->elementIndex)
                        .arg(double(a->pointAngle));
        } else if (dynamic_cast<QMouseEvent *>(e)) {
            seen << QStringLiteral("mouse");
        } else if (dynamic_cast<QKeyEvent *>(e)) {
            seen << QStringLiteral("key");
        } else {
            seen << QStringLiteral("other");
        }
        return false;
    }
    void onTransition(QEvent *) override {}
};

Probe *probeActiveTool(CadScenario &s)
{
    auto *probe = new Probe;
    const QString label = s.activeLabels().value(0);
    s.controller->machine.findChild<QState *>(label)->addTransition(probe);
    return probe;
}

// Counts its destructions.
struct CountedEvent : QEvent
{
    explicit CountedEvent(int *deleted) : QEvent(QEvent::User), deleted(deleted) {}
    ~CountedEvent() override { ++*deleted; }
    int *deleted;
};

} // namespace

TEST(CadSpine, StartsOnTheFirstLoopPassInNoTool)
{
    CadScenario s(false);
    EXPECT_FALSE(s.controller->machine.isRunning());
    EXPECT_TRUE(s.activeLabels().isEmpty());
    EXPECT_TRUE(s.log.entries.isEmpty());

    s.settle();
    EXPECT_TRUE(s.controller->machine.isRunning());
    EXPECT_EQ(s.activeLabels(), QStringList{"NoTool"});
    EXPECT_EQ(s.log.entries, (QStringList{"toolSwitchFinalized", "currentSnapModeChanged(4 2 0 5)", "started"}));
    EXPECT_EQ(s.controller->cloudSnapperMode, 2);
    EXPECT_TRUE(s.controller->hasSnapMode(4));

    s.settle();
    EXPECT_EQ(s.log.count("started"), 1);
}

TEST(CadSpine, TwentyOneByTwentyOneSwitchMatrix)
{
    CadScenario s;
    const auto sameState = [](int a, int b) { return a == b || (a >= 7 && a <= 8 && b >= 7 && b <= 8); };
    for (int from = 0; from <= 20; ++from) {
        for (int to = 0; to <= 20; ++to) {
            s.switchTool(Controller::Tool(from));
            ASSERT_EQ(s.activeLabels(), QStringList{stateLabels[from]}) << from;
            s.log.entries.clear();
            s.switchTool(Controller::Tool(to));
            EXPECT_EQ(s.activeLabels(), QStringList{stateLabels[to]}) << from << " -> " << to;
            const int finalized = sameState(from, to) ? 0 : (to == 7 || to == 8) ? 2 : 1;
            EXPECT_EQ(s.log.count("toolSwitchFinalized"), finalized) << from << " -> " << to;
            EXPECT_EQ(s.log.named("toolSwitched"), QStringList{QStringLiteral("toolSwitched(%1)").arg(to)});
            EXPECT_EQ(s.log.count("currentToolChanged"), 1);
            EXPECT_EQ(s.controller->toolProperties.tool(), to);
        }
    }
}

TEST(CadSpine, ToolsOutsideTheTableAreIgnored)
{
    CadScenario s;
    s.log.entries.clear();
    for (int tool : {-1, -20, 21, 100}) {
        s.switchTool(Controller::Tool(tool));
        EXPECT_EQ(s.controller->toolProperties.tool(), 1) << tool;
    }
    EXPECT_TRUE(s.log.entries.isEmpty());
    EXPECT_EQ(s.activeLabels(), QStringList{"NoTool"});
}

TEST(CadSpine, SwitchesBeforeTheStartAreDroppedButAnnounced)
{
    CadScenario s(false);
    s.controller->switchTool(Controller::DrawLine);
    EXPECT_EQ(s.controller->toolProperties.tool(), 3);
    EXPECT_EQ(s.log.entries, (QStringList{"currentToolChanged", "toolSwitched(3)"}));
    s.settle();
    EXPECT_EQ(s.activeLabels(), QStringList{"NoTool"});

    // Two switches in a row are handled in posting order.
    s.log.entries.clear();
    s.controller->switchTool(Controller::DrawArc);
    s.controller->switchTool(Controller::Measure);
    s.settle();
    EXPECT_EQ(s.activeLabels(), QStringList{"Measure"});
    EXPECT_EQ(s.log.entries, (QStringList{"currentToolChanged", "toolSwitched(5)", "currentToolChanged",
                                          "toolSwitched(7)", "toolSwitchFinalized", "toolSwitchFinalized",
                                          "toolSwitchFinalized"}));
}

TEST(CadSpine, MoveCopyJoinAndExplodeCaptureTheirOperands)
{
    struct Row
    {
        int active;
        int requested;
        bool captures;
    };
    const Row rows[] = {{1, 13, true},  {1, 14, true},   {1, 18, true},  {1, 19, true},  {2, 13, true},
                        {14, 13, false}, {13, 14, false}, {13, 18, false}, {14, 19, false}, {18, 18, true},
                        {19, 14, true},  {1, 3, false},   {1, 15, false}, {13, 1, false}};
    CadScenario s;
    Controller &c = *s.controller;
    const cad::ElementIndexMap sentinel{{9, {9}}};
    const cad::ElementIndexMap selected{{1, {0, 2}}, {3, {0}}};
    for (const Row &row : rows) {
        s.switchTool(Controller::Tool(row.active));
        c.selection = selected;
        c.editBackup.savedSelection = sentinel;
        s.switchTool(Controller::Tool(row.requested));
        ASSERT_TRUE(c.editBackup.savedSelection.has_value());
        const cad::ElementIndexMap expected = row.captures ? selected : sentinel;
        EXPECT_EQ(*c.editBackup.savedSelection, expected) << row.active << " -> " << row.requested;
    }
}

TEST(CadSpine, LeavingTheSelectionToolCancelsTheSelection)
{
    CadScenario s;
    s.switchTool(Controller::Selection);
    s.controller->selection = {{1, {0}}};
    s.controller->beginSelectArea({3, 3});
    s.log.entries.clear();
    s.switchTool(Controller::DrawLine);
    EXPECT_TRUE(s.controller->selection.empty());
    EXPECT_EQ(s.controller->selectArea(), QRect());
    EXPECT_EQ(s.log.entries, (QStringList{"currentToolChanged", "toolSwitched(3)", "selectedItemsChanged",
                                          "selectAreaChanged", "baseCursorChanged(0)", "toolSwitchFinalized"}));
}

// Without their sub-machines the tool states take nothing but tool switches.
TEST(CadSpine, EveryToolStateIgnoresInputWithoutItsSubMachine)
{
    using namespace cad;
    const std::vector<std::function<QList<QEvent *>()>> inputs{
        [] {
            return QList<QEvent *>{mouse(QEvent::MouseMove, Qt::NoButton),
                                   new GeomdataLineEvent(GeomdataLineEvent::Hovered, at(1, 0, 0), {}, 0.3f)};
        },
        [] {
            return QList<QEvent *>{mouse(QEvent::MouseButtonPress, Qt::LeftButton),
                                   new GeomdataPointEvent(GeomdataPointEvent::Clicked, at(1, 2, 3), {}, 0.1f, {},
                                                          false, 0)};
        },
        [] { return QList<QEvent *>{mouse(QEvent::MouseButtonRelease, Qt::LeftButton)}; },
        [] { return QList<QEvent *>{mouse(QEvent::MouseButtonDblClick, Qt::LeftButton)}; },
        [] { return QList<QEvent *>{mouse(QEvent::MouseButtonPress, Qt::RightButton)}; },
        [] { return QList<QEvent *>{mouse(QEvent::MouseButtonRelease, Qt::RightButton)}; },
        [] { return QList<QEvent *>{new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier)}; },
        [] { return QList<QEvent *>{new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier)}; },
        [] { return QList<QEvent *>{new QKeyEvent(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier)}; },
        [] { return QList<QEvent *>{new QKeyEvent(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier)}; },
        [] { return QList<QEvent *>{new QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier)}; },
        [] {
            return QList<QEvent *>{new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120),
                                                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false)};
        },
        [] { return QList<QEvent *>{new QResizeEvent(QSize(800, 600), QSize(640, 480))}; },
        [] {
            return QList<QEvent *>{new CurrentLayerEvent(CurrentLayerEvent::ItemLayerGone),
                                   new CurrentLayerEvent(CurrentLayerEvent::CurrentLayerHidden),
                                   new CurrentLayerEvent(CurrentLayerEvent::CurrentLayerLocked)};
        },
        [] {
            return QList<QEvent *>{
                new ProgrammaticGeomdataLineVertexEvent(ProgrammaticGeomdataLineVertexEvent::Chosen, 0, 1),
                new ProgrammaticGeomdataArcPointEvent(ProgrammaticGeomdataArcPointEvent::NothingChosen)};
        },
        [] { return QList<QEvent *>{new ToolSwitchEvent(ToolSwitchEvent::PlaneDefinitionStarted)}; },
    };
    CadScenario s;
    for (int tool = 0; tool <= 20; ++tool) {
        s.switchTool(Controller::Tool(tool));
        const QStringList labels = s.activeLabels();
        const QString summary = s.cadSummary();
        s.log.entries.clear();
        for (const auto &input : inputs)
            s.post(input());
        EXPECT_EQ(s.activeLabels(), labels) << tool;
        EXPECT_EQ(s.cadSummary(), summary) << tool;
        EXPECT_TRUE(s.log.entries.isEmpty()) << tool << ": " << s.log.entries.join(' ').toStdString();
    }
}

TEST(CadSpine, PostsTheClusterFirstThenTheOtherEventsInOrder)
{
    using namespace cad;
    CadScenario s;
    Probe *probe = probeActiveTool(s);
    QList<QEvent *> list{mouse(QEvent::MouseMove, Qt::NoButton),
                         new GeomdataLineEvent(GeomdataLineEvent::Hovered, at(0, 0, 0), {}, 0.5f),
                         new ProgrammaticGeomdataLineVertexEvent(ProgrammaticGeomdataLineVertexEvent::Chosen, 1, 2),
                         new GeomdataPointEvent(GeomdataPointEvent::Hovered, at(0, 0, 0), {}, 0.2f),
                         new CloudPointEvent(CloudPointEvent::Hovered, at(0, 0, 0), {}, noScore)};
    s.controller->postSnapperEvents(list);
    EXPECT_TRUE(list.isEmpty());
    s.settle();
    EXPECT_EQ(probe->seen, (QStringList{"cluster(0.2 0.5 inf)", "mouse", "lineVertex chosen 1 2"}));

    probe->seen.clear();
    s.key(Qt::Key_A);
    EXPECT_EQ(probe->seen, (QStringList{"cluster()", "key", "cluster()", "key"}));
}

TEST(CadSpine, ListsHandedToAStoppedMachineAreFreed)
{
    using namespace cad;
    for (const bool everStarted : {false, true}) {
        CadScenario s(everStarted);
        if (everStarted) {
            s.controller->machine.stop();
            s.settle();
        }
        ASSERT_FALSE(s.controller->machine.isRunning());
        const int liveBefore = SnapperEventBase::liveCount();
        int deleted = 0;
        QList<QEvent *> list{mouse(QEvent::MouseButtonPress, Qt::LeftButton),
                             new GeomdataLineEvent(GeomdataLineEvent::Clicked, at(0, 0, 0), {}, 0.5f),
                             new GeomdataPointEvent(GeomdataPointEvent::Clicked, at(0, 0, 0), {}, 0.2f),
                             new CountedEvent(&deleted)};
        EXPECT_EQ(SnapperEventBase::liveCount(), liveBefore + 2);
        s.controller->postSnapperEvents(list);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(SnapperEventBase::liveCount(), liveBefore) << everStarted;
        EXPECT_EQ(deleted, 1) << everStarted;
    }
}

// The property panel's point selectors convert a point item to its outline
// item at once and leave the rest to the machine, through a posted event.
TEST(CadSpine, PointSelectorsPostWhatTheMachineSees)
{
    using C = Controller::CurrentItem;
    struct Row
    {
        const char *name;
        std::function<std::shared_ptr<RenderUtility::GeometryDataCurrentItem::Base>(const Data &)> item;
        std::function<void(C &)> select;
        QStringList seen;
        QString kindAfter;
    };
    const auto stored = [](auto made, int index, const auto &element) {
        made->stored = true;
        made->index = index;
        made->element = element;
        return made;
    };
    const Row rows[] = {
        {"vertex index past the end stops vertex editing",
         [&](const Data &d) { return stored(std::make_shared<C::LineVertexItem>(), 1, d.lines.at(1)); },
         [](C &c) { c.selectLineVertex(5); }, {"cluster()", "lineVertex nothing -1 -1"}, "LineItem"},
        {"whole line, index past the end: nothing",
         [&](const Data &d) { return stored(std::make_shared<C::LineItem>(), 1, d.lines.at(1)); },
         [](C &c) { c.selectLineVertex(5); }, {}, "LineItem"},
        {"whole line, a vertex", [&](const Data &d) { return stored(std::make_shared<C::LineItem>(), 1, d.lines.at(1)); },
         [](C &c) { c.selectLineVertex(2); }, {"cluster()", "lineVertex chosen 1 2"}, "LineItem"},
        {"line being drawn",
         [](const Data &d) {
             auto made = std::make_shared<C::LineVertexItem>();
             made->element = d.lines.at(0);
             return made;
         },
         [](C &c) { c.selectLineVertex(0); }, {}, "LineItem"},
        {"measurement vertex",
         [&](const Data &d) {
             return stored(std::make_shared<C::MeasurementVertexItem>(), 0, d.measurements.at(0));
         },
         [](C &c) { c.selectMeasurementVertex(1); }, {"cluster()", "measurementVertex chosen 0 1"},
         "MeasurementItem"},
        {"line selector on a measurement",
         [&](const Data &d) { return stored(std::make_shared<C::MeasurementItem>(), 0, d.measurements.at(0)); },
         [](C &c) { c.selectLineVertex(1); }, {}, "MeasurementItem"},
        {"arc point -1 is unsigned out of range",
         [&](const Data &d) { return stored(std::make_shared<C::ArcPointItem>(), 0, d.arcs.at(0)); },
         [](C &c) { c.selectArcPoint(-1); }, {"cluster()", "arcPoint nothing -1 -1"}, "ArcItem"},
        {"arc end point", [&](const Data &d) { return stored(std::make_shared<C::ArcItem>(), 0, d.arcs.at(0)); },
         [](C &c) { c.selectArcPoint(2); }, {"cluster()", "arcPoint chosen 0 180"}, "ArcItem"},
        {"whole arc, 3: nothing", [&](const Data &d) { return stored(std::make_shared<C::ArcItem>(), 0, d.arcs.at(0)); },
         [](C &c) { c.selectArcPoint(3); }, {}, "ArcItem"},
    };
    for (const Row &row : rows) {
        CadScenario s;
        Probe *probe = probeActiveTool(s);
        C &current = s.controller->currentItem;
        current.item = row.item(s.data());
        s.log.entries.clear();
        row.select(current);
        const auto *base = current.item.get();
        const QString kind = dynamic_cast<const C::LineItem *>(base)          ? "LineItem"
                             : dynamic_cast<const C::MeasurementItem *>(base) ? "MeasurementItem"
                             : dynamic_cast<const C::ArcItem *>(base)         ? "ArcItem"
                                                                              : "other";
        EXPECT_EQ(kind, row.kindAfter) << row.name;
        s.settle();
        EXPECT_EQ(probe->seen, row.seen) << row.name;
        EXPECT_TRUE(s.log.entries.isEmpty()) << row.name;
    }
}

// QTest input on the offscreen stand-in view is recorded list by list; the
// recording replayed into a fresh controller gives the same run.
TEST(CadSpine, RecordedQTestRunReplaysToTheSameRun)
{
    using namespace cad;
    CadScenario recorded;
    cadtest::CadRecorder recorder;
    recorder.attach(recorded);
    cadtest::CadInputForwarder view([&](QList<QEvent *> list) { recorded.hand(std::move(list)); },
                                    [](const QMouseEvent &m) {
                                        const auto p = at(float(m.localPos().x()), float(m.localPos().y()), 0.0f);
                                        const QEvent::Type type =
                                            m.type() == QEvent::MouseMove ? GeomdataLineVertexEvent::Hovered
                                                                          : GeomdataLineVertexEvent::Clicked;
                                        return QList<QEvent *>{
                                            new GeomdataLineVertexEvent(type, p, {}, 0.25f, m.modifiers(), false, 1, 2),
                                            new GeomdataArcPointEvent(GeomdataArcPointEvent::Hovered, p, {}, 0.5f, {},
                                                                      false, 0, 90.0f)};
                                    });
    const auto step = [](auto &&action) {
        action();
        CadScenario::settle();
    };
    recorded.switchTool(Controller::DrawLine);
    step([&] { QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 120)); });
    step([&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(110, 130), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    });
    step([&] { QTest::keyClick(&view, Qt::Key_Escape); });
    recorded.switchTool(Controller::Selection);
    step([&] { QTest::mouseClick(&view, Qt::RightButton, Qt::ControlModifier, QPoint(5, 6)); });
    step([&] { QTest::keyClick(&view, Qt::Key_Delete); });
    step([&] {
        QResizeEvent resize(QSize(320, 240), view.size());
        QApplication::sendEvent(&view, &resize);
    });
    recorded.switchTool(Controller::Edit);

    // The forwarder copies each event into a list of its own, candidates after the mouse event.
    const QJsonArray &rows = recorder.rows;
    ASSERT_GE(rows.size(), 11);
    const QJsonArray press = rows[1].toObject()["events"].toArray();
    ASSERT_EQ(press.size(), 3);
    EXPECT_EQ(press[0].toObject()["event"].toString(), "mouse");
    EXPECT_EQ(press[1].toObject()["class"].toString(), "GeomdataLineVertexEvent");
    EXPECT_EQ(press[1].toObject()["vertexIndex"].toInt(), 2);
    EXPECT_EQ(rows[4].toObject()["events"].toArray()[0].toObject()["key"].toInt(), int(Qt::Key_Escape));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("run.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(rows).toJson());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray loaded = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(loaded, rows);

    CadScenario replayed;
    // Replaying must not leak: every candidate dies with its cluster.
    const int liveBefore = SnapperEventBase::liveCount();
    cadtest::CadRecorder::replay(loaded, replayed);
    EXPECT_EQ(SnapperEventBase::liveCount(), liveBefore);
    EXPECT_EQ(replayed.activeLabels(), recorded.activeLabels());
    EXPECT_EQ(replayed.log.entries, recorded.log.entries);
    EXPECT_EQ(replayed.cadSummary(), recorded.cadSummary());
}
