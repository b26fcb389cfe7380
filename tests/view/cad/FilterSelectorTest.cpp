#include "view/cad/FilterSelector.h"

#include "view/cad/IntersectionGrouper.h"
#include "view/cad/SnapperOptions.h"

#include "tests/common/cad/CadCandidates.h"

#include <gtest/gtest.h>

using namespace cad;
using cadtest::OwnedList;
using cadtest::point;

namespace {

// A predicate that counts its calls and answers with a function.
struct Counting : Predicate::BaseT
{
    explicit Counting(std::function<bool(const QEvent &)> answer) : answer(std::move(answer)) {}
    bool test(const QEvent &event) const override
    {
        ++calls;
        return answer(event);
    }
    std::function<bool(const QEvent &)> answer;
    mutable int calls = 0;
};

bool isLine(const QEvent &e)
{
    return dynamic_cast<const GeomdataLineEventBase *>(&e) != nullptr;
}

} // namespace

TEST(CadFilterSelector, PlainFiltersInOrderAndStopsAtTheFirstFailure)
{
    OwnedList owned;
    QEvent *line = owned.add(new GeomdataLineEvent(GeomdataLineEvent::Hovered, {}, {}, 0.2f));
    QEvent *circle = owned.add(new GeomdataCircleEvent(GeomdataCircleEvent::Hovered, {}, {}, 0.3f));
    QEvent *vertex = owned.add(new GeomdataLineVertexEvent(GeomdataLineVertexEvent::Hovered, {}, {}, 0.4f));
    const QList<QEvent *> input{line, nullptr, circle, vertex};

    const FilterSelector::Plain all({}, std::make_shared<Selector::FirstT>(), nullptr);
    EXPECT_EQ(all.filter(input), (QList<QEvent *>{line, circle, vertex})) << "nulls never pass";

    auto p1 = std::make_shared<Counting>(isLine);
    auto p2 = std::make_shared<Counting>([](const QEvent &) { return true; });
    auto base = std::make_shared<FilterSelector::Plain>(std::initializer_list<std::shared_ptr<Predicate::BaseT>>{p1},
                                                        std::make_shared<Selector::SmartNearestT>(), nullptr);
    auto derived = withPredicates(base, {p2});
    EXPECT_EQ(derived->filter(input), (QList<QEvent *>{line, vertex}));
    EXPECT_EQ(p1->calls, 3);
    EXPECT_EQ(p2->calls, 2) << "p2 is not asked about the circle that failed p1";
    EXPECT_EQ(derived->selector, base->selector);
    EXPECT_EQ(base->predicates.size(), 1);
    EXPECT_EQ(base->filter(input), (QList<QEvent *>{line, vertex}));
    EXPECT_EQ(p2->calls, 2) << "base keeps its own list";
    EXPECT_EQ(derived->select({line, vertex}), vertex);
}

TEST(CadFilterSelector, ComplexTestsTheChosenCandidate)
{
    OwnedList owned;
    QEvent *line = owned.add(new GeomdataLineEvent(GeomdataLineEvent::Hovered, {}, {}, 0.2f));
    QEvent *vertex = owned.add(new GeomdataLineVertexEvent(GeomdataLineVertexEvent::Hovered, {}, {}, 0.5f));
    const QList<QEvent *> input{line, vertex};
    auto smartAll = std::make_shared<FilterSelector::Plain>(std::initializer_list<std::shared_ptr<Predicate::BaseT>>{},
                                                            std::make_shared<Selector::SmartNearestT>(), nullptr);
    auto chosenIsLine = std::make_shared<Counting>(
        [](const QEvent &e) { return dynamic_cast<const GeomdataLineEvent *>(&e) != nullptr; });

    const FilterSelector::Complex lineClick(smartAll, chosenIsLine);
    EXPECT_TRUE(lineClick.filter(input).isEmpty()) << "the vertex is chosen, so the line click does not fire";
    EXPECT_EQ(chosenIsLine->calls, 1);
    EXPECT_EQ(lineClick.filter({line}), QList<QEvent *>{line});
    EXPECT_EQ(lineClick.select({line}), line);

    const FilterSelector::Complex noPredicate(smartAll, nullptr);
    EXPECT_EQ(noPredicate.filter(input), input);
    EXPECT_EQ(noPredicate.select(input), vertex);
    const FilterSelector::Complex noInner(nullptr, chosenIsLine);
    EXPECT_TRUE(noInner.filter(input).isEmpty());
    EXPECT_EQ(noInner.select(input), nullptr);
}

TEST(CadFilterSelector, GrouperAddsIntersectionsOnSelect)
{
    SnapperOptionsCAD options;
    options.setUseUCS(true);
    auto grouper = std::make_shared<IntersectionGrouper>(&options);
    OwnedList owned;
    QEvent *a = owned.add(cadtest::guideLine<GeomdataCachedItemEvent>({}, point(-1, 0, 0), point(1, 0, 0), 0.4f));
    QEvent *b = owned.add(cadtest::guideLine<GeomdataUCSExtrusionEvent>({}, point(0, -1, 0), point(0, 1, 0), 0.6f));
    const FilterSelector::Plain plain({}, std::make_shared<Selector::SmartNearestT>(), grouper);
    const QEvent *chosen = plain.select({a, b});
    ASSERT_NE(dynamic_cast<const GeomdataIntersectionEvent *>(chosen), nullptr) << "the crossing outranks guide lines";
    EXPECT_EQ(static_cast<const GeomdataIntersectionEvent *>(chosen)->firstSource, a);
    EXPECT_EQ(plain.select({a, b}), chosen) << "made once per pair";
}
