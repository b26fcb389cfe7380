#pragma once

#include "view/cad/FilterSelector.h"

#include <QAbstractTransition>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QState>

#include <functional>
#include <initializer_list>
#include <memory>

namespace cad {

// A state-machine transition that fires when its filter-selector accepts a
// candidate of the posted event (every event of a SnapperEventCluster, or the
// event itself) and hands the chosen candidate to its action; it is never
// eventless (the machine's null event is refused). The target may
// be null (targetless: the action runs, the configuration stays).
class Transition : public QAbstractTransition
{
public:
    Transition(QAbstractState *target, const std::shared_ptr<FilterSelector::Base> &filterSelector);
    // The action is called only with an E; an empty action is never called.
    template <class E>
    Transition(QAbstractState *target, const std::shared_ptr<FilterSelector::Base> &filterSelector,
               const std::function<void(const E &)> &action)
        : Transition(target, filterSelector)
    {
        if (action) {
            this->action = [action](const QEvent &event) {
                if (const auto *e = dynamic_cast<const E *>(&event))
                    action(*e);
            };
        }
    }

    const std::shared_ptr<FilterSelector::Base> filterSelector;
    std::function<void(const QEvent &)> action;

protected:
    bool eventTest(QEvent *event) override;
    void onTransition(QEvent *event) override;
};

// Returns the candidates a posted event stands for.
QList<QEvent *> candidatesOf(QEvent *event);

using PredicateList = std::initializer_list<std::shared_ptr<Predicate::BaseT>>;

struct KeyTransition
{
    static std::shared_ptr<FilterSelector::Plain> createFilterSelector(QEvent::Type type, int key,
                                                                       PredicateList const &predicates);
};

struct MouseTransition
{
    static std::shared_ptr<FilterSelector::Plain> createFilterSelector(QEvent::Type type, Qt::MouseButton button,
                                                                       PredicateList const &predicates);
    // As above, and accepts only when "modifier pressed" equals held: with
    // NoModifier, pressed means no modifier at all; otherwise every bit of
    // modifier is held.
    static std::shared_ptr<FilterSelector::Plain> createFilterSelector(QEvent::Type type, Qt::MouseButton button,
                                                                       PredicateList const &predicates, bool held,
                                                                       Qt::KeyboardModifier modifier);
};

struct ToolSwitchTransition
{
    static std::shared_ptr<FilterSelector::Plain> createFilterSelector(QEvent::Type type);
};

struct CurrentLayerTransition
{
    static std::shared_ptr<FilterSelector::Plain> createFilterSelector(QEvent::Type type);
};

// Each builds the transition and adds it to source; target may be null.
void addFilterTransition(QState *source, QAbstractState *target,
                         const std::shared_ptr<FilterSelector::Base> &filterSelector);
void addKeyTransition(QState *source, QAbstractState *target, QEvent::Type type, int key,
                      const std::function<void(const QKeyEvent &)> &action);
void addMouseTransition(QState *source, QAbstractState *target, QEvent::Type type, Qt::MouseButton button,
                        const std::function<void(const QMouseEvent &)> &action);
void addMouseTransition(QState *source, QAbstractState *target, QEvent::Type type, Qt::MouseButton button,
                        PredicateList const &predicates, const std::function<void(const QMouseEvent &)> &action);
void addCurrentLayerTransition(QState *source, QAbstractState *target, QEvent::Type type,
                               const std::function<void(const CurrentLayerEvent &)> &action);

// The recurring shapes of the state builders; each adds its transitions to
// source in the order listed, and an empty action gives no action.
void addKeyReleaseTransition(QState *source, QAbstractState *target, int key, PredicateList const &predicates,
                             const std::function<void(const QKeyEvent &)> &action);
// Release of Delete.
void addDeleteKeyTransition(QState *source, QAbstractState *target, const std::function<void(const QEvent &)> &action);
// Release of Escape, then the right button going down; both to target.
void addCancelTransitions(QState *source, QAbstractState *target, const std::function<void(const QEvent &)> &action);
void addSnapTransition(QState *source, QAbstractState *target,
                       const std::shared_ptr<FilterSelector::Base> &filterSelector,
                       const std::function<void(const SnapperEventBase &)> &action);
// Targetless.
void addSnapTransition(QState *source, const std::shared_ptr<FilterSelector::Base> &filterSelector,
                       const std::function<void(const SnapperEventBase &)> &action);

// Runs onEntered when state is entered and onExited when it is left (direct
// connections with state as context); an empty function does nothing.
void connectStateActions(QState *state, std::function<void()> const &onEntered,
                         std::function<void()> const &onExited);

} // namespace cad
