#pragma once

#include <QEvent>
#include <QList>

#include <functional>

// The selectors pick the one candidate a transition hands to its action.
// Immutable and shared; they never own, change or delete events.
namespace cad {

// Answers whether a is the better snap candidate than b: by kind first, then
// the cloud picker over the cloud point, then by depth. Either may be null.
// Not a strict weak order (picker, cloud point and a third candidate can cycle).
bool smartNearestLess(const QEvent *a, const QEvent *b);

namespace Selector {

class BaseT
{
public:
    virtual ~BaseT() = default;
    // Returns an element of events, null for an empty list.
    virtual const QEvent *select(const QList<QEvent *> &events) const = 0;
};

class FirstT : public BaseT
{
public:
    const QEvent *select(const QList<QEvent *> &events) const override;
};

// The front of a copy of events sorted with less (a strict weak order).
class SortedFirstT : public BaseT
{
public:
    explicit SortedFirstT(std::function<bool(const QEvent *, const QEvent *)> less) : less(std::move(less)) {}
    const QEvent *select(const QList<QEvent *> &events) const override;
    const std::function<bool(const QEvent *, const QEvent *)> less;
};

// Ranks with smartNearestLess. Since that is no strict weak order, it keeps
// the best so far in one scan in list order instead of sorting: the result
// is always a list member and the same for the same list.
class SmartNearestT : public SortedFirstT
{
public:
    SmartNearestT() : SortedFirstT(&smartNearestLess) {}
    const QEvent *select(const QList<QEvent *> &events) const override;
};

} // namespace Selector
} // namespace cad
