#include "model/HolmvarenProject.h"
#include "view/cad/Controller.h"
#include "view/cad/FilterSelector.h"
#include "view/cad/IntersectionGrouper.h"
#include "view/cad/SnapperOptions.h"
#include "view/cad/Transition.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QState>
#include <QVector3D>

#include <cmath>
#include <random>

using namespace cad;

namespace {

RenderUtility::SimplePoint at(float x, float y, float z)
{
    RenderUtility::SimplePoint p;
    p.position = QVector3D(x, y, z);
    return p;
}

// One hover cluster of `count` point-like candidates plus `lines` guide lines.
QList<QEvent *> makeCluster(int count, int lines, std::mt19937 &random)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    QList<QEvent *> events;
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: events.append(new GeomdataLineEvent(GeomdataLineEvent::Hovered, at(u(random), 0, 0), {}, u(random))); break;
        case 1: events.append(new GeomdataLineVertexEvent(GeomdataLineVertexEvent::Hovered, {}, {}, u(random))); break;
        case 2: events.append(new GeomdataCircleEvent(GeomdataCircleEvent::Hovered, {}, {}, u(random))); break;
        default: events.append(new CloudPointEvent(CloudPointEvent::Hovered, {}, {}, u(random))); break;
        }
    }
    for (int i = 0; i < lines; ++i) {
        const float angle = 3.14159f * float(i) / float(lines);
        events.append(new GeomdataUCSExtrusionEvent(GeomdataUCSExtrusionEvent::Hovered,
                                                    at(std::cos(angle), std::sin(angle), 0), {}, u(random), {},
                                                    at(-std::cos(angle), -std::sin(angle), 0)));
    }
    return events;
}

// A tool state's 40 snap transitions, tested in order as the machine does:
// 39 that accept nothing of a hover cluster, then one that fires and selects.
void clusterThroughState(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int lines = int(state.range(1));
    SnapperOptionsCAD options;
    options.setUseUCS(lines > 0);
    const auto baseSnapFilter = std::make_shared<FilterSelector::Plain>(
        std::initializer_list<std::shared_ptr<Predicate::BaseT>>{}, std::make_shared<Selector::SmartNearestT>(),
        std::make_shared<IntersectionGrouper>(&options));
    std::vector<std::shared_ptr<FilterSelector::Base>> transitions;
    for (int i = 0; i < 39; ++i) {
        transitions.push_back(withPredicates(baseSnapFilter,
                                             {std::make_shared<Predicate::GroupT<SnapperEventBase::Group::Clicked>>(),
                                              std::make_shared<Predicate::TypeT<GeomdataLineEventBase>>()}));
    }
    transitions.push_back(
        withPredicates(baseSnapFilter, {std::make_shared<Predicate::GroupT<SnapperEventBase::Group::Hovered>>()}));
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        QList<QEvent *> events = makeCluster(count, lines, random);
        auto *cluster = new SnapperEventCluster(events);
        state.ResumeTiming();
        const QList<QEvent *> candidates = candidatesOf(cluster);
        for (const auto &fs : transitions) {
            const QList<QEvent *> accepted = fs->filter(candidates);
            if (!accepted.isEmpty()) {
                benchmark::DoNotOptimize(fs->select(fs->filter(candidates)));
                break;
            }
        }
        state.PauseTiming();
        delete cluster;
        state.ResumeTiming();
    }
}

// The same cluster posted through a running controller (with the mouse event
// that goes with it) to its active tool state, whose 20 tool switches come
// first, then the 40 snap transitions.
void clusterThroughController(benchmark::State &state)
{
    static int argc = 1;
    static char name[] = "korvenda_view_cad_benchmarks";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    registerEventTypes();
    const int count = int(state.range(0));
    const int lines = int(state.range(1));
    Controller controller(std::make_shared<HolmvarenProject>());
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents();
    controller.snapperOptions()->setUseUCS(lines > 0);
    QState *active = controller.machine.findChild<QState *>(QStringLiteral("NoTool"));
    const auto baseSnapFilter = std::make_shared<FilterSelector::Plain>(
        std::initializer_list<std::shared_ptr<Predicate::BaseT>>{}, std::make_shared<Selector::SmartNearestT>(),
        std::make_shared<IntersectionGrouper>(controller.snapperOptions()));
    for (int i = 0; i < 39; ++i)
        addSnapTransition(active,
                          withPredicates(baseSnapFilter,
                                         {std::make_shared<Predicate::GroupT<SnapperEventBase::Group::Clicked>>(),
                                          std::make_shared<Predicate::TypeT<GeomdataLineEventBase>>()}),
                          {});
    int fired = 0;
    addSnapTransition(active,
                      withPredicates(baseSnapFilter,
                                     {std::make_shared<Predicate::GroupT<SnapperEventBase::Group::Hovered>>()}),
                      [&fired](const SnapperEventBase &) { ++fired; });
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        QList<QEvent *> events = makeCluster(count, lines, random);
        events.prepend(new QMouseEvent(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier));
        state.ResumeTiming();
        controller.postSnapperEvents(events);
        QCoreApplication::sendPostedEvents();
    }
    if (fired != int(state.iterations()))
        state.SkipWithError("the snap transition did not fire once per cluster");
}

} // namespace

BENCHMARK(clusterThroughController)->Args({8, 0})->Args({64, 0})->Args({8, 16})->Args({64, 16})->Unit(benchmark::kMicrosecond);
BENCHMARK(clusterThroughState)->Args({8, 0})->Args({64, 0})->Args({8, 16})->Args({64, 16})->Unit(benchmark::kMicrosecond);
