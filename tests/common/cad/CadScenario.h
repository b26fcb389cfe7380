#pragma once

#include "view/cad/Controller.h"

#include "tests/common/cad/SignalLog.h"

#include <QEvent>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class HolmvarenGeometryData;
class HolmvarenProject;

namespace cadtest {

// A controller on a small drawing, driven as the view drives it. Layers: 0
// "Base" (visible, selected), 1 "Locked" (visible, locked), 2 "Hidden"
// (invisible). Elements: lines 0 and 1 (three vertices) on Base, line 2 on
// Locked; a measurement, a circle, an arc and a point on Base; a circle on
// Hidden. The drawing's origin is not zero. One log holds every controller
// signal and the CAD data's geomDataModelChanged, in order.
class CadScenario
{
public:
    // started: runs the event loop once, so that the machine is running.
    explicit CadScenario(bool started = true);
    ~CadScenario();

    HolmvarenGeometryData &data() const;

    // Hands the list to the controller as the view does (onPost sees it first).
    void hand(QList<QEvent *> events);
    // hand, then settle.
    void post(QList<QEvent *> events);
    // A key press and its release, each in a list of its own.
    void key(int key, Qt::KeyboardModifiers modifiers = {});
    void switchTool(cad::Controller::Tool tool);
    // Lets the machine handle everything posted so far.
    static void settle();
    // objectNames of the active states, outer states first.
    QStringList activeLabels() const;
    // Counts of elements per kind, the selection, the edited elements and the current item's kind.
    QString cadSummary() const;

    std::shared_ptr<HolmvarenProject> project;
    std::shared_ptr<cad::Controller> controller;
    SignalLog log;
    // Called with every list before it is posted (a recorder hooks in here).
    std::function<void(const QList<QEvent *> &)> onPost;
    std::function<void(cad::Controller::Tool)> onSwitch;
};

} // namespace cadtest
