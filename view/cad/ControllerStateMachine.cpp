#include "view/cad/Controller.h"

#include "view/cad/CadEvents.h"
#include "view/cad/FilterSelector.h"
#include "view/cad/IntersectionGrouper.h"
#include "view/cad/Transition.h"

#include <QMetaEnum>
#include <QState>

#include <array>
#include <vector>

namespace cad {

namespace {

// Tools in the order of the tool-state table; 7 and 8 share one state.
constexpr int tableOrder[] = {0, 1, 2, 7, 8, 6, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

} // namespace

void Controller::initStateMachine()
{
    const QMetaEnum tools = QMetaEnum::fromType<Tool>();
    std::array<QState *, 21> stateOf{};
    for (int tool = NoTool; tool <= Break; ++tool) {
        if (tool == MeasureArea) {
            stateOf[tool] = stateOf[Measure];
            continue;
        }
        stateOf[tool] = new QState();
        stateOf[tool]->setObjectName(QString::fromLatin1(tools.valueToKey(tool)));
    }
    std::vector<std::pair<QState *, QEvent::Type>> toolStateTable;
    for (int tool : tableOrder)
        toolStateTable.emplace_back(stateOf[tool], ToolSwitchEvent::toolType(tool));

    // Every state switches to every other state; the measure state, listed
    // twice, so gets each outgoing switch twice (the first one fires).
    for (const auto &source : toolStateTable)
        for (const auto &target : toolStateTable)
            if (source.first != target.first)
                addFilterTransition(source.first, target.first, ToolSwitchTransition::createFilterSelector(target.second));

    baseSnapFilter = std::make_shared<FilterSelector::Plain>(
        PredicateList{}, std::make_shared<Selector::SmartNearestT>(),
        std::make_shared<IntersectionGrouper>(&mSnapperOptions));

    // The tool states' own actions; the tool sub-machines add theirs.
    for (int tool = NoTool; tool <= Break; ++tool) {
        if (tool == MeasureArea)
            continue;
        connectStateActions(stateOf[tool], {}, toolStateExit(Tool(tool)));
        machine.addState(stateOf[tool]);
    }
    machine.setInitialState(stateOf[NoTool]);

    for (const auto &entry : toolStateTable)
        connect(entry.first, &QState::entered, this, &Controller::toolSwitchFinalized);

    QMetaObject::invokeMethod(&machine, "start", Qt::QueuedConnection);
    connect(&machine, &QStateMachine::started, this, &Controller::onMachineStarted);
}

void Controller::onMachineStarted()
{
    cloudSnapperMode = 2;
    setSnapMode(4, true);
    emit started();
}

std::function<void()> Controller::toolStateExit(Tool tool)
{
    switch (tool) {
    case Selection:
        return [this] {
            cancelSelection();
            setBaseCursor(QCursor());
        };
    case PointSnapping:
    case ColorPick:
    case VolumeSurface:
    case Orthoplane:
        return [this] { setBaseCursor(QCursor()); };
    default:
        return {};
    }
}

} // namespace cad
