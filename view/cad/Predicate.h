#pragma once

#include "view/cad/CadEvents.h"

#include <functional>
#include <memory>

// The composable event tests of the CAD transitions. Immutable, shared by
// std::shared_ptr; they never keep, change or delete the events they test.
namespace cad::Predicate {

class BaseT
{
public:
    virtual ~BaseT() = default;
    virtual bool test(const QEvent &event) const = 0;
};

// Accepts an E (subclasses included).
template <class E> class TypeT : public BaseT
{
public:
    bool test(const QEvent &event) const override { return dynamic_cast<const E *>(&event) != nullptr; }
};

// Accepts a snap candidate of group G.
template <SnapperEventBase::Group G> class GroupT : public BaseT
{
public:
    bool test(const QEvent &event) const override
    {
        const auto *snap = dynamic_cast<const SnapperEventBase *>(&event);
        return snap && snap->group == G;
    }
};

// Compares the type number only.
class TypeValueT : public BaseT
{
public:
    explicit TypeValueT(QEvent::Type type) : type(type) {}
    bool test(const QEvent &event) const override { return event.type() == type; }
    const int type;
};

// Answers function for an E, otherwise for anything else. An empty function
// throws std::bad_function_call when tested on an E.
template <class E> class TypeFunctionT : public BaseT
{
public:
    TypeFunctionT(std::function<bool(const E &)> function, bool otherwise)
        : function(std::move(function)), otherwise(otherwise)
    {
    }
    bool test(const QEvent &event) const override
    {
        const auto *e = dynamic_cast<const E *>(&event);
        return e ? function(*e) : otherwise;
    }
    const std::function<bool(const E &)> function;
    const bool otherwise;
};

class FunctionT : public BaseT
{
public:
    explicit FunctionT(std::function<bool(const QEvent &)> function) : function(std::move(function)) {}
    bool test(const QEvent &event) const override { return function(event); }
    const std::function<bool(const QEvent &)> function;
};

// inner must not be null.
class NegateT : public BaseT
{
public:
    explicit NegateT(std::shared_ptr<BaseT> inner) : inner(std::move(inner)) {}
    bool test(const QEvent &event) const override { return !inner->test(event); }
    const std::shared_ptr<BaseT> inner;
};

} // namespace cad::Predicate
