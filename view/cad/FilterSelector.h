#pragma once

#include "view/cad/Predicate.h"
#include "view/cad/Selector.h"

#include <initializer_list>
#include <memory>

namespace cad {

class IntersectionGrouper;

// The decision object of a transition: which candidates it accepts (filter)
// and which one its action receives (select). Immutable and shared; lists
// hold borrowed event pointers.
namespace FilterSelector {

class Base
{
public:
    virtual ~Base() = default;
    // Returns the acceptable candidates in list order.
    virtual QList<QEvent *> filter(const QList<QEvent *> &events) const = 0;
    // Returns the chosen candidate of a list that filter returned.
    virtual const QEvent *select(const QList<QEvent *> &events) const = 0;
};

// Keeps a non-null candidate that passes every predicate (in order, stopping
// at the first failure); chooses with selector after adding the crossings of
// guide lines when a grouper is set.
class Plain : public Base
{
public:
    Plain(std::initializer_list<std::shared_ptr<Predicate::BaseT>> predicates,
          std::shared_ptr<Selector::BaseT> selector, std::shared_ptr<IntersectionGrouper> grouper);
    Plain(QList<std::shared_ptr<Predicate::BaseT>> predicates, std::shared_ptr<Selector::BaseT> selector,
          std::shared_ptr<IntersectionGrouper> grouper);

    QList<QEvent *> filter(const QList<QEvent *> &events) const override;
    const QEvent *select(const QList<QEvent *> &events) const override;

    const QList<std::shared_ptr<Predicate::BaseT>> predicates;
    const std::shared_ptr<Selector::BaseT> selector;
    const std::shared_ptr<IntersectionGrouper> grouper;
};

// Accepts what inner accepts, and only when predicate accepts the candidate
// inner would choose; without inner it accepts nothing.
class Complex : public Base
{
public:
    Complex(std::shared_ptr<Base> inner, std::shared_ptr<Predicate::BaseT> predicate)
        : inner(std::move(inner)), predicate(std::move(predicate))
    {
    }

    QList<QEvent *> filter(const QList<QEvent *> &events) const override;
    const QEvent *select(const QList<QEvent *> &events) const override;

    const std::shared_ptr<Base> inner;
    const std::shared_ptr<Predicate::BaseT> predicate;
};

} // namespace FilterSelector

// Returns a new Plain with base's predicates followed by extra, sharing
// base's selector and grouper; base is unchanged.
std::shared_ptr<FilterSelector::Plain> withPredicates(
    const std::shared_ptr<FilterSelector::Plain> &base,
    std::initializer_list<std::shared_ptr<Predicate::BaseT>> const &extra);

} // namespace cad
