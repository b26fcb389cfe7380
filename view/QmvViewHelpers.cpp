#include "view/QmvViewHelpers.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace {

int itemWidth(QLayoutItem *item)
{
    if (item == nullptr || item->widget() == nullptr)
        return -1;
    return std::max(item->minimumSize().width(), item->widget()->sizeHint().width());
}

} // namespace

void alignFormLayoutColumns(const std::vector<QFormLayout *> &layouts, bool alignLabels, bool alignFields)
{
    int labelWidth = 0;
    int fieldWidth = 0;
    for (QFormLayout *layout : layouts) {
        for (int row = 0; row < layout->rowCount(); ++row) {
            labelWidth = std::max(labelWidth, itemWidth(layout->itemAt(row, QFormLayout::LabelRole)));
            fieldWidth = std::max(fieldWidth, itemWidth(layout->itemAt(row, QFormLayout::FieldRole)));
        }
    }
    for (QFormLayout *layout : layouts) {
        for (int row = 0; row < layout->rowCount(); ++row) {
            QLayoutItem *label = layout->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem *field = layout->itemAt(row, QFormLayout::FieldRole);
            if (alignLabels && label != nullptr && label->widget() != nullptr)
                label->widget()->setMinimumWidth(labelWidth);
            if (alignFields && field != nullptr && field->widget() != nullptr)
                field->widget()->setMinimumWidth(fieldWidth);
        }
    }
}

void clearLayout(QLayout *layout)
{
    if (layout == nullptr)
        return;
    while (QLayoutItem *item = layout->itemAt(0)) {
        if (QLayout *nested = item->layout())
            clearLayout(nested);
        if (QWidget *widget = item->widget()) {
            layout->removeWidget(widget);
            delete widget;
        } else {
            layout->removeItem(item);
            delete item;
        }
    }
}

EventTypeInterceptor::EventTypeInterceptor(QObject *watched, QObject *target, int eventType, QObject *parent)
    : QObject(parent)
    , mTarget(target)
    , mEventType(eventType)
{
    watched->installEventFilter(this);
}

bool EventTypeInterceptor::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == mEventType && mTarget != nullptr && mTarget->event(event))
        return true;
    return QObject::eventFilter(object, event);
}

ItemViewContextEventFilter::ItemViewContextEventFilter(QAbstractItemView *view, QObject *parent)
    : QObject(parent)
    , mView(view)
{
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
}

bool ItemViewContextEventFilter::eventFilter(QObject *object, QEvent *event)
{
    if (object == mView && event->type() == QEvent::ContextMenu) {
        const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        const QPoint local = mView->viewport()->mapFromGlobal(menuEvent->globalPos());
        emit openContextMenu(mView->indexAt(local), menuEvent->globalPos());
        return true;
    }
    return QObject::eventFilter(object, event);
}
