#include "view/cad/FilterSelector.h"

#include "view/cad/IntersectionGrouper.h"

#include <algorithm>

namespace cad {
namespace FilterSelector {

Plain::Plain(std::initializer_list<std::shared_ptr<Predicate::BaseT>> predicates,
             std::shared_ptr<Selector::BaseT> selector, std::shared_ptr<IntersectionGrouper> grouper)
    : Plain(QList<std::shared_ptr<Predicate::BaseT>>(predicates), std::move(selector), std::move(grouper))
{
}

Plain::Plain(QList<std::shared_ptr<Predicate::BaseT>> predicates, std::shared_ptr<Selector::BaseT> selector,
             std::shared_ptr<IntersectionGrouper> grouper)
    : predicates(std::move(predicates)), selector(std::move(selector)), grouper(std::move(grouper))
{
}

QList<QEvent *> Plain::filter(const QList<QEvent *> &events) const
{
    QList<QEvent *> result;
    for (QEvent *e : events) {
        if (e && std::all_of(predicates.begin(), predicates.end(), [e](const auto &p) { return p->test(*e); }))
            result.append(e);
    }
    return result;
}

const QEvent *Plain::select(const QList<QEvent *> &events) const
{
    if (!grouper)
        return selector->select(events);
    return selector->select(grouper->addIntersections(events));
}

QList<QEvent *> Complex::filter(const QList<QEvent *> &events) const
{
    if (!inner)
        return {};
    QList<QEvent *> accepted = inner->filter(events);
    if (accepted.isEmpty())
        return {};
    if (predicate) {
        const QEvent *chosen = inner->select(accepted);
        if (!chosen || !predicate->test(*chosen))
            return {};
    }
    return accepted;
}

const QEvent *Complex::select(const QList<QEvent *> &events) const
{
    return inner ? inner->select(events) : nullptr;
}

} // namespace FilterSelector

std::shared_ptr<FilterSelector::Plain> withPredicates(
    const std::shared_ptr<FilterSelector::Plain> &base,
    std::initializer_list<std::shared_ptr<Predicate::BaseT>> const &extra)
{
    QList<std::shared_ptr<Predicate::BaseT>> predicates = base->predicates;
    for (const auto &p : extra)
        predicates.append(p);
    return std::make_shared<FilterSelector::Plain>(predicates, base->selector, base->grouper);
}

} // namespace cad
