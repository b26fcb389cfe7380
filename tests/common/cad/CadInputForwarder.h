#pragma once

#include <QEvent>
#include <QList>
#include <QWidget>

#include <functional>

class QMouseEvent;

namespace cadtest {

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

} // namespace cadtest
