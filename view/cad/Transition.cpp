#include "view/cad/Transition.h"

namespace cad {

Transition::Transition(QAbstractState *target, const std::shared_ptr<FilterSelector::Base> &filterSelector)
    : filterSelector(filterSelector)
{
    setTargetState(target);
}

QList<QEvent *> candidatesOf(QEvent *event)
{
    if (auto *cluster = dynamic_cast<SnapperEventCluster *>(event)) {
        QList<QEvent *> list;
        list.reserve(cluster->events.size());
        for (SnapperEventBase *e : cluster->events)
            list.append(e);
        return list;
    }
    return {event};
}

bool Transition::eventTest(QEvent *event)
{
    // The machine asks every transition about its own null event when it looks
    // for eventless transitions; a filter without predicates would accept that
    // and fire forever.
    if (!event || event->type() == QEvent::None)
        return false;
    return !filterSelector->filter(candidatesOf(event)).isEmpty();
}

void Transition::onTransition(QEvent *event)
{
    if (!action)
        return;
    // Filtered afresh: the transition keeps nothing between test and action.
    const QList<QEvent *> accepted = filterSelector->filter(candidatesOf(event));
    if (accepted.isEmpty())
        return;
    if (const QEvent *chosen = filterSelector->select(accepted))
        action(*chosen);
}

namespace {

std::shared_ptr<FilterSelector::Plain> firstOf(std::shared_ptr<Predicate::BaseT> first, PredicateList const &rest)
{
    QList<std::shared_ptr<Predicate::BaseT>> predicates{std::move(first)};
    for (const auto &p : rest)
        predicates.append(p);
    return std::make_shared<FilterSelector::Plain>(predicates, std::make_shared<Selector::FirstT>(), nullptr);
}

template <class E> std::shared_ptr<Predicate::BaseT> typeFunction(std::function<bool(const E &)> function)
{
    return std::make_shared<Predicate::TypeFunctionT<E>>(std::move(function), false);
}

} // namespace

std::shared_ptr<FilterSelector::Plain> KeyTransition::createFilterSelector(QEvent::Type type, int key,
                                                                           PredicateList const &predicates)
{
    return firstOf(typeFunction<QKeyEvent>([type, key](const QKeyEvent &e) { return e.type() == type && e.key() == key; }),
                   predicates);
}

std::shared_ptr<FilterSelector::Plain> MouseTransition::createFilterSelector(QEvent::Type type,
                                                                             Qt::MouseButton button,
                                                                             PredicateList const &predicates)
{
    return firstOf(typeFunction<QMouseEvent>(
                       [type, button](const QMouseEvent &e) { return e.type() == type && e.button() == button; }),
                   predicates);
}

std::shared_ptr<FilterSelector::Plain> MouseTransition::createFilterSelector(QEvent::Type type,
                                                                             Qt::MouseButton button,
                                                                             PredicateList const &predicates,
                                                                             bool held, Qt::KeyboardModifier modifier)
{
    return firstOf(typeFunction<QMouseEvent>([type, button, held, modifier](const QMouseEvent &e) {
                       if (e.type() != type || e.button() != button)
                           return false;
                       const Qt::KeyboardModifiers k = e.modifiers();
                       const bool pressed = modifier == Qt::NoModifier ? k == Qt::NoModifier
                                                                       : (k & modifier) == modifier;
                       return pressed == held;
                   }),
                   predicates);
}

std::shared_ptr<FilterSelector::Plain> ToolSwitchTransition::createFilterSelector(QEvent::Type type)
{
    return firstOf(typeFunction<ToolSwitchEvent>([type](const ToolSwitchEvent &e) { return e.type() == type; }), {});
}

std::shared_ptr<FilterSelector::Plain> CurrentLayerTransition::createFilterSelector(QEvent::Type type)
{
    return firstOf(typeFunction<CurrentLayerEvent>([type](const CurrentLayerEvent &e) { return e.type() == type; }),
                   {});
}

void addFilterTransition(QState *source, QAbstractState *target,
                         const std::shared_ptr<FilterSelector::Base> &filterSelector)
{
    source->addTransition(new Transition(target, filterSelector));
}

void addKeyTransition(QState *source, QAbstractState *target, QEvent::Type type, int key,
                      const std::function<void(const QKeyEvent &)> &action)
{
    source->addTransition(new Transition(target, KeyTransition::createFilterSelector(type, key, {}), action));
}

void addMouseTransition(QState *source, QAbstractState *target, QEvent::Type type, Qt::MouseButton button,
                        const std::function<void(const QMouseEvent &)> &action)
{
    addMouseTransition(source, target, type, button, {}, action);
}

void addMouseTransition(QState *source, QAbstractState *target, QEvent::Type type, Qt::MouseButton button,
                        PredicateList const &predicates, const std::function<void(const QMouseEvent &)> &action)
{
    source->addTransition(
        new Transition(target, MouseTransition::createFilterSelector(type, button, predicates), action));
}

void addCurrentLayerTransition(QState *source, QAbstractState *target, QEvent::Type type,
                               const std::function<void(const CurrentLayerEvent &)> &action)
{
    source->addTransition(new Transition(target, CurrentLayerTransition::createFilterSelector(type), action));
}

void addKeyReleaseTransition(QState *source, QAbstractState *target, int key, PredicateList const &predicates,
                             const std::function<void(const QKeyEvent &)> &action)
{
    source->addTransition(
        new Transition(target, KeyTransition::createFilterSelector(QEvent::KeyRelease, key, predicates), action));
}

void addDeleteKeyTransition(QState *source, QAbstractState *target, const std::function<void(const QEvent &)> &action)
{
    addKeyTransition(source, target, QEvent::KeyRelease, Qt::Key_Delete, action);
}

void addCancelTransitions(QState *source, QAbstractState *target, const std::function<void(const QEvent &)> &action)
{
    addKeyTransition(source, target, QEvent::KeyRelease, Qt::Key_Escape, action);
    source->addTransition(new Transition(
        target, MouseTransition::createFilterSelector(QEvent::MouseButtonPress, Qt::RightButton, {}), action));
}

void addSnapTransition(QState *source, QAbstractState *target,
                       const std::shared_ptr<FilterSelector::Base> &filterSelector,
                       const std::function<void(const SnapperEventBase &)> &action)
{
    source->addTransition(new Transition(target, filterSelector, action));
}

void addSnapTransition(QState *source, const std::shared_ptr<FilterSelector::Base> &filterSelector,
                       const std::function<void(const SnapperEventBase &)> &action)
{
    addSnapTransition(source, nullptr, filterSelector, action);
}

void connectStateActions(QState *state, std::function<void()> const &onEntered,
                         std::function<void()> const &onExited)
{
    QObject::connect(state, &QState::entered, state, [onEntered] {
        if (onEntered)
            onEntered();
    }, Qt::DirectConnection);
    QObject::connect(state, &QState::exited, state, [onExited] {
        if (onExited)
            onExited();
    }, Qt::DirectConnection);
}

} // namespace cad
