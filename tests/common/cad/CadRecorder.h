#pragma once

#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>

namespace cadtest {

class CadScenario;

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
