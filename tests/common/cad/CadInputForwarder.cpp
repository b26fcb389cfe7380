#include "tests/common/cad/CadInputForwarder.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <utility>

namespace cadtest {

CadInputForwarder::CadInputForwarder(std::function<void(QList<QEvent *>)> hand, Candidates candidates)
    : mHand(std::move(hand)), mCandidates(std::move(candidates))
{
    setAttribute(Qt::WA_DontShowOnScreen);
    resize(640, 480);
}

bool CadInputForwarder::event(QEvent *event)
{
    QList<QEvent *> list;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto *m = static_cast<QMouseEvent *>(event);
        auto *copy = new QMouseEvent(m->type(), m->localPos(), m->windowPos(), m->screenPos(), m->button(),
                                     m->buttons(), m->modifiers());
        list << copy;
        if (mCandidates)
            list << mCandidates(*copy);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *k = static_cast<QKeyEvent *>(event);
        list << new QKeyEvent(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), ushort(k->count()));
        break;
    }
    case QEvent::Wheel: {
        const auto *w = static_cast<QWheelEvent *>(event);
        list << new QWheelEvent(w->position(), w->globalPosition(), w->pixelDelta(), w->angleDelta(), w->buttons(),
                                w->modifiers(), w->phase(), w->inverted());
        break;
    }
    case QEvent::Resize: {
        const auto *r = static_cast<QResizeEvent *>(event);
        list << new QResizeEvent(r->size(), r->oldSize());
        break;
    }
    default:
        return QWidget::event(event);
    }
    mHand(std::move(list));
    QWidget::event(event);
    return true;
}

} // namespace cadtest
