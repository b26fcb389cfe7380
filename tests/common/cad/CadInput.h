#pragma once

#include "view/cad/Controller.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class QMouseEvent;

namespace cadtest {

class CadScenario;

// An offscreen widget standing in for the 3-D view: it copies each mouse,
// key, wheel and resize event it receives (e.g. from QTest) into a list of
// its own, adds the candidates of a mouse event, and hands the list on.
class CadInputForwarder : public QWidget
{
public:
    using Candidates = std::function<QList<QEvent *>(const QMouseEvent &)>;
    CadInputForwarder(std::function<void(QList<QEvent *>)> hand, Candidates candidates);

protected:
    bool event(QEvent *event) override;

private:
    std::function<void(QList<QEvent *>)> mHand;
    Candidates mCandidates;
};

// Writes every list handed to a scenario, and every tool switch, as one JSON
// row, so that a run can be replayed event for event.
class CadRecorder
{
public:
    // Hooks into the scenario's posting and switching.
    void attach(CadScenario &scenario);
    QJsonArray rows;

    static QJsonObject toJson(const QEvent &event);
    // Returns a new event, or null for a row it does not know.
    static QEvent *fromJson(const QJsonObject &object);
    // Posts each row into the scenario in order, settling after each.
    static void replay(const QJsonArray &rows, CadScenario &scenario);
};

} // namespace cadtest
