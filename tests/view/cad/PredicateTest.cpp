#include "view/cad/Predicate.h"

#include "tests/common/cad/CadCandidates.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

using namespace cad;
using namespace cad::Predicate;

TEST(CadPredicate, TableOfAnswers)
{
    GeomdataLineEvent line(GeomdataLineEvent::Hovered, {}, {}, 0.1f);
    GeomdataLineMidpointEvent midpoint(GeomdataLineMidpointEvent::Clicked);
    GeomdataLineVertexEvent vertex(GeomdataLineVertexEvent::DoubleClicked);
    GeomdataLinePerpendicularEvent linePerp(GeomdataPerpendicularEvent::Hovered);
    GeomdataMeasurementPerpendicularEvent measurementPerp(GeomdataPerpendicularEvent::Hovered);
    GeomdataIntersectionEvent crossing(GeomdataCachedItemEvent::Clicked);
    GeomdataCachedItemEvent cached(GeomdataCachedItemEvent::Clicked);
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QMouseEvent mouse(QEvent::MouseButtonPress, QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QList<QEvent *> noEvents;
    SnapperEventCluster cluster(noEvents);

    int calls = 0;
    const auto countKeys = std::make_shared<TypeFunctionT<QKeyEvent>>([&calls](const QKeyEvent &) {
        ++calls;
        return true;
    }, false);
    const auto isLineBase = std::make_shared<TypeT<GeomdataLineEventBase>>();

    struct Row
    {
        const char *name;
        std::shared_ptr<BaseT> predicate;
        std::vector<std::pair<QEvent *, bool>> answers;
    };
    const std::vector<Row> rows{
        {"TypeT line base", isLineBase,
         {{&line, true}, {&midpoint, true}, {&vertex, true}, {&linePerp, false}, {&key, false}}},
        {"TypeT perpendicular covers both", std::make_shared<TypeT<GeomdataPerpendicularEvent>>(),
         {{&linePerp, true}, {&measurementPerp, true}, {&line, false}}},
        {"GroupT Hovered", std::make_shared<GroupT<SnapperEventBase::Group::Hovered>>(),
         {{&line, true}, {&midpoint, false}, {&mouse, false}, {&cluster, false}}},
        {"GroupT DoubleClicked", std::make_shared<GroupT<SnapperEventBase::Group::DoubleClicked>>(),
         {{&vertex, true}, {&line, false}}},
        {"TypeValueT ignores the class", std::make_shared<TypeValueT>(GeomdataCachedItemEvent::Clicked),
         {{&crossing, true}, {&cached, true}, {&line, false}}},
        {"TypeValueT shared perpendicular type", std::make_shared<TypeValueT>(GeomdataPerpendicularEvent::Hovered),
         {{&linePerp, true}, {&measurementPerp, true}}},
        {"TypeFunctionT key, otherwise false", countKeys, {{&line, false}, {&crossing, false}, {&key, true}}},
        {"TypeFunctionT otherwise true",
         std::make_shared<TypeFunctionT<GeomdataLineEvent>>([](const GeomdataLineEvent &e) { return e.score < 0.05f; },
                                                            true),
         {{&line, false}, {&key, true}}},
        {"FunctionT", std::make_shared<FunctionT>([](const QEvent &e) { return e.type() == QEvent::KeyRelease; }),
         {{&key, true}, {&mouse, false}}},
        {"NegateT of a TypeT", std::make_shared<NegateT>(isLineBase),
         {{&line, false}, {&linePerp, true}, {&key, true}, {&cluster, true}}},
    };
    for (const Row &row : rows) {
        for (const auto &[event, answer] : row.answers)
            EXPECT_EQ(row.predicate->test(*event), answer) << row.name << " on type " << event->type();
    }
    EXPECT_EQ(calls, 1) << "the key function is called for the key event only";
}

TEST(CadPredicate, EmptyFunctionsThrowOnlyWhenCalled)
{
    GeomdataLineEvent line(GeomdataLineEvent::Hovered);
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    const TypeFunctionT<QKeyEvent> keyOnly({}, false);
    EXPECT_FALSE(keyOnly.test(line));
    EXPECT_THROW(keyOnly.test(key), std::bad_function_call);
    EXPECT_THROW(FunctionT({}).test(key), std::bad_function_call);
}
