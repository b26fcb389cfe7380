#include "view/cad/Transition.h"

#include "view/cad/IntersectionGrouper.h"
#include "view/cad/SnapperOptions.h"

#include "tests/common/cad/CadCandidates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStateMachine>

using namespace cad;
using cadtest::point;

namespace {

// A running machine with two states; events are posted and then processed.
struct ToyMachine
{
    QStateMachine machine;
    QState *a = new QState(&machine);
    QState *b = new QState(&machine);

    ToyMachine()
    {
        a->setObjectName("A");
        b->setObjectName("B");
        machine.setInitialState(a);
        machine.start();
        settle();
    }
    ~ToyMachine() { machine.stop(); settle(); }
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
    void post(QEvent *event)
    {
        machine.postEvent(event);
        settle();
    }
    void postCluster(QList<QEvent *> events) { post(new SnapperEventCluster(events)); }
    QString active() const
    {
        QStringList names;
        for (QAbstractState *s : machine.configuration())
            names << s->objectName();
        return names.join(',');
    }
};

QKeyEvent *key(QEvent::Type type, int k)
{
    return new QKeyEvent(type, k, Qt::NoModifier);
}

QMouseEvent *mouse(QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return new QMouseEvent(type, QPointF(5, 5), button, button, modifiers);
}

// A base snap filter over options with the user coordinate system on.
std::shared_ptr<FilterSelector::Plain> ucsSnapFilter(SnapperOptionsCAD &options)
{
    options.setUseUCS(true);
    return std::make_shared<FilterSelector::Plain>(std::initializer_list<std::shared_ptr<Predicate::BaseT>>{},
                                                   std::make_shared<Selector::SmartNearestT>(),
                                                   std::make_shared<IntersectionGrouper>(&options));
}

} // namespace

TEST(CadTransition, KeysActOnReleaseAndMouseOnTheGivenType)
{
    ToyMachine toy;
    int escapes = 0, rights = 0;
    addKeyTransition(toy.a, nullptr, QEvent::KeyRelease, Qt::Key_Escape, [&](const QKeyEvent &) { ++escapes; });
    addMouseTransition(toy.a, nullptr, QEvent::MouseButtonPress, Qt::RightButton, [&](const QMouseEvent &) { ++rights; });
    toy.post(key(QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_EQ(escapes, 0) << "Escape fires on release only";
    toy.post(key(QEvent::KeyRelease, Qt::Key_Escape));
    EXPECT_EQ(escapes, 1);
    toy.post(key(QEvent::KeyRelease, Qt::Key_Return));
    EXPECT_EQ(escapes, 1);
    toy.post(mouse(QEvent::MouseButtonPress, Qt::RightButton));
    toy.post(mouse(QEvent::MouseButtonRelease, Qt::RightButton));
    toy.post(mouse(QEvent::MouseButtonPress, Qt::LeftButton));
    EXPECT_EQ(rights, 1) << "right press fires, its release and the left button do not";
    toy.postCluster({new GeomdataLineEvent(GeomdataLineEvent::Clicked, {}, {}, 0.1f)});
    EXPECT_EQ(escapes + rights, 2) << "key and mouse transitions never fire on a cluster";
    EXPECT_EQ(toy.active(), "A") << "targetless transitions keep the configuration";
}

TEST(CadTransition, ModifierTable)
{
    struct Row
    {
        bool held;
        Qt::KeyboardModifier modifier;
        Qt::KeyboardModifiers pressed;
        bool accepts;
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const std::vector<Row> rows{
        {true, Qt::NoModifier, Qt::NoModifier, true},          {true, Qt::NoModifier, Qt::ShiftModifier, false},
        {false, Qt::NoModifier, Qt::NoModifier, false},        {false, Qt::NoModifier, Qt::AltModifier, true},
        {true, Qt::ControlModifier, Qt::ControlModifier, true}, {true, Qt::ControlModifier, ctrlShift, true},
        {true, Qt::ControlModifier, Qt::ShiftModifier, false},  {true, Qt::ControlModifier, Qt::NoModifier, false},
        {false, Qt::ShiftModifier, Qt::NoModifier, true},       {false, Qt::ShiftModifier, Qt::ControlModifier, true},
        {false, Qt::ShiftModifier, ctrlShift, false},
    };
    for (const Row &row : rows) {
        const auto fs = MouseTransition::createFilterSelector(QEvent::MouseButtonPress, Qt::LeftButton, {}, row.held,
                                                              row.modifier);
        std::unique_ptr<QMouseEvent> press(mouse(QEvent::MouseButtonPress, Qt::LeftButton, row.pressed));
        std::unique_ptr<QMouseEvent> other(mouse(QEvent::MouseButtonPress, Qt::RightButton, row.pressed));
        EXPECT_EQ(fs->filter({press.get()}).size(), row.accepts ? 1 : 0)
            << "held " << row.held << " modifier " << row.modifier << " pressed " << row.pressed;
        EXPECT_TRUE(fs->filter({other.get()}).isEmpty());
    }
}

TEST(CadTransition, TargetsActionsAndTheOtherFactories)
{
    ToyMachine toy;
    int layerGone = 0;
    addFilterTransition(toy.a, toy.b, ToolSwitchTransition::createFilterSelector(ToolSwitchEvent::toolType(3)));
    addCurrentLayerTransition(toy.b, toy.a, CurrentLayerEvent::ItemLayerGone,
                              [&](const CurrentLayerEvent &) { ++layerGone; });
    toy.post(new ToolSwitchEvent(ToolSwitchEvent::toolType(2)));
    EXPECT_EQ(toy.active(), "A");
    toy.post(new ToolSwitchEvent(ToolSwitchEvent::toolType(3)));
    EXPECT_EQ(toy.active(), "B") << "a transition without action changes state";
    toy.post(new CurrentLayerEvent(CurrentLayerEvent::CurrentLayerHidden));
    EXPECT_EQ(toy.active(), "B");
    toy.post(new CurrentLayerEvent(CurrentLayerEvent::ItemLayerGone));
    EXPECT_EQ(toy.active(), "A");
    EXPECT_EQ(layerGone, 1);
}

TEST(CadTransition, SnapActionsGetTheChosenCandidateOfItsClass)
{
    SnapperOptionsCAD options;
    const auto base = ucsSnapFilter(options);
    ToyMachine toy;
    QList<int> seen;
    const auto lines = withPredicates(base, {std::make_shared<Predicate::NegateT>(
                                                std::make_shared<Predicate::TypeT<GeomdataPointEvent>>())});
    toy.a->addTransition(new Transition(nullptr, lines, std::function<void(const GeomdataLineEvent &)>(
                                                          [&](const GeomdataLineEvent &e) { seen << e.elementIndex; })));
    // Two crossing guide lines: the crossing is chosen and the line action is skipped.
    toy.postCluster({cadtest::guideLine<GeomdataCachedItemEvent>({}, point(0, 0, 0), point(1, 0, 0)),
                     cadtest::guideLine<GeomdataUCSExtrusionEvent>({}, point(0.5f, -1, 0), point(0.5f, 1, 0))});
    EXPECT_TRUE(seen.isEmpty());
    toy.postCluster({new GeomdataLineEvent(GeomdataLineEvent::Hovered, {}, {}, 0.3f, {}, false, 7),
                     new GeomdataArcEvent(GeomdataArcEvent::Hovered, {}, {}, 0.1f)});
    EXPECT_EQ(seen, QList<int>{7});
    toy.postCluster({new GeomdataPointEvent(GeomdataPointEvent::Hovered, {}, {}, 0.3f)});
    EXPECT_EQ(seen, QList<int>{7}) << "all candidates fail: no firing";
}

TEST(CadTransition, UcsClustersThroughComplexTransitionsLeaveNothingBehind)
{
    SnapperOptionsCAD options;
    const auto base = ucsSnapFilter(options);
    ToyMachine toy;
    int fired = 0;
    // Fifteen transitions whose chosen-candidate test never passes, then one that counts.
    for (int i = 0; i < 15; ++i) {
        auto never = std::make_shared<Predicate::FunctionT>([](const QEvent &) { return false; });
        addFilterTransition(toy.a, toy.b, std::make_shared<FilterSelector::Complex>(base, never));
    }
    toy.a->addTransition(new Transition(nullptr, base, std::function<void(const SnapperEventBase &)>(
                                                           [&](const SnapperEventBase &) { ++fired; })));
    const int live = SnapperEventBase::liveCount();
    for (int i = 0; i < 1000; ++i) {
        QList<QEvent *> events{
            cadtest::guideLine<GeomdataCachedItemEvent>({}, point(0, 0, 0), point(1, float(i), 0)),
            cadtest::guideLine<GeomdataUCSExtrusionEvent>({}, point(0.5f, -1, 0), point(0.5f, 1, 0)),
            cadtest::guideLine<GeomdataUCSExtrusionEvent>({}, point(0, 0.5f, 0), point(2, 0.5f, 0))};
        toy.machine.postEvent(new SnapperEventCluster(events));
    }
    toy.settle();
    EXPECT_EQ(fired, 1000);
    EXPECT_EQ(toy.active(), "A");
    EXPECT_EQ(SnapperEventBase::liveCount(), live);
}

TEST(CadTransition, BuilderShapesTable)
{
    // Each row: events posted in order to a fresh machine; fired counts the
    // actions run, state the configuration afterwards.
    enum Shape { Release, ReleaseGuarded, Delete, Cancel, Snap, SnapTargetless };
    struct Row
    {
        const char *name;
        Shape shape;
        std::function<QList<QEvent *>()> events;
        int fired;
        const char *state;
    };
    const auto keyWith = [](QEvent::Type type, int k, Qt::KeyboardModifiers m) {
        return static_cast<QEvent *>(new QKeyEvent(type, k, m));
    };
    const Row rows[] = {
        {"release fires", Release, [] { return QList<QEvent *>{key(QEvent::KeyRelease, Qt::Key_A)}; }, 1, "B"},
        {"press does not", Release, [] { return QList<QEvent *>{key(QEvent::KeyPress, Qt::Key_A)}; }, 0, "A"},
        {"other key does not", Release, [] { return QList<QEvent *>{key(QEvent::KeyRelease, Qt::Key_B)}; }, 0, "A"},
        {"guard holds", ReleaseGuarded,
         [&] { return QList<QEvent *>{keyWith(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier)}; }, 1, "B"},
        {"guard fails", ReleaseGuarded, [] { return QList<QEvent *>{key(QEvent::KeyRelease, Qt::Key_A)}; }, 0, "A"},
        {"delete release", Delete, [] { return QList<QEvent *>{key(QEvent::KeyRelease, Qt::Key_Delete)}; }, 1, "B"},
        {"delete press", Delete, [] { return QList<QEvent *>{key(QEvent::KeyPress, Qt::Key_Delete)}; }, 0, "A"},
        {"escape press", Cancel, [] { return QList<QEvent *>{key(QEvent::KeyPress, Qt::Key_Escape)}; }, 0, "A"},
        {"escape release", Cancel, [] { return QList<QEvent *>{key(QEvent::KeyRelease, Qt::Key_Escape)}; }, 1, "B"},
        {"right press then release fires once", Cancel,
         [] {
             return QList<QEvent *>{mouse(QEvent::MouseButtonPress, Qt::RightButton),
                                    mouse(QEvent::MouseButtonRelease, Qt::RightButton)};
         },
         1, "B"},
        {"left press", Cancel, [] { return QList<QEvent *>{mouse(QEvent::MouseButtonPress, Qt::LeftButton)}; }, 0, "A"},
        {"snap to target", Snap,
         [] {
             QList<QEvent *> c{new GeomdataPointEvent(GeomdataPointEvent::Hovered, {}, {}, 0.3f)};
             return QList<QEvent *>{new SnapperEventCluster(c)};
         },
         1, "B"},
        {"snap targetless", SnapTargetless,
         [] {
             QList<QEvent *> c{new GeomdataPointEvent(GeomdataPointEvent::Hovered, {}, {}, 0.3f)};
             return QList<QEvent *>{new SnapperEventCluster(c)};
         },
         1, "A"},
        {"snap rejects a key", Snap, [] { return QList<QEvent *>{key(QEvent::KeyRelease, Qt::Key_A)}; }, 0, "A"},
    };
    const auto shifted = std::make_shared<Predicate::FunctionT>([](const QEvent &e) {
        return static_cast<const QKeyEvent &>(e).modifiers() & Qt::ShiftModifier;
    });
    const auto snapFilter = std::make_shared<FilterSelector::Plain>(
        PredicateList{std::make_shared<Predicate::TypeT<SnapperEventBase>>()}, std::make_shared<Selector::FirstT>(), nullptr);
    for (const Row &row : rows) {
        ToyMachine toy;
        int fired = 0;
        const auto onKey = [&](const QKeyEvent &) { ++fired; };
        const auto onAny = [&](const QEvent &) { ++fired; };
        const auto onSnap = [&](const SnapperEventBase &e) { fired += e.score == 0.3f; };
        switch (row.shape) {
        case Release: addKeyReleaseTransition(toy.a, toy.b, Qt::Key_A, {}, onKey); break;
        case ReleaseGuarded: addKeyReleaseTransition(toy.a, toy.b, Qt::Key_A, {shifted}, onKey); break;
        case Delete: addDeleteKeyTransition(toy.a, toy.b, onAny); break;
        case Cancel: addCancelTransitions(toy.a, toy.b, onAny); break;
        case Snap: addSnapTransition(toy.a, toy.b, snapFilter, onSnap); break;
        case SnapTargetless: addSnapTransition(toy.a, snapFilter, onSnap); break;
        }
        // From B, the same shapes would lead back: a second fire is visible as A.
        if (row.shape == Cancel)
            addCancelTransitions(toy.b, toy.a, onAny);
        for (QEvent *e : row.events())
            toy.post(e);
        EXPECT_EQ(fired, row.fired) << row.name;
        EXPECT_EQ(toy.active(), row.state) << row.name;
    }
}

TEST(CadTransition, FirstAddedOfTwoEnabledTransitionsFires)
{
    ToyMachine toy;
    QString order;
    addCancelTransitions(toy.a, toy.b, [&](const QEvent &) { order += "cancel"; });
    addKeyReleaseTransition(toy.a, nullptr, Qt::Key_Escape, {}, [&](const QKeyEvent &) { order += "second"; });
    toy.post(key(QEvent::KeyRelease, Qt::Key_Escape));
    EXPECT_EQ(order, "cancel");
    EXPECT_EQ(toy.active(), "B");
}
