#pragma once

#include <QObject>
#include <QSettings>

#include <vector>

class QAbstractItemView;
class QFormLayout;
class QLayout;
class QModelIndex;

// A dialog's options kept in the application settings; the second base of
// the dialogs that remember their options.
class HolSettingsClient
{
public:
    HolSettingsClient() = default;
    virtual ~HolSettingsClient() = default;

    // Reads the options into the widgets.
    virtual void loadSettings() = 0;
    // Writes the options from the widgets.
    virtual void saveSettings() = 0;

protected:
    QSettings settings;
};

// Gives the label (and/or field) columns of all forms the width of the widest
// widget in them; rows without a widget in a column take no part.
void alignFormLayoutColumns(const std::vector<QFormLayout *> &layouts, bool alignLabels, bool alignFields);
// Empties layout, deleting its widgets and nested layouts.
void clearLayout(QLayout *layout);

// Hands events of one type of a watched object to a target first; the watched
// object sees them only when the target does not handle them.
class EventTypeInterceptor : public QObject
{
    Q_OBJECT

public:
    EventTypeInterceptor(QObject *watched, QObject *target, int eventType, QObject *parent = nullptr);
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QObject *mTarget;
    int mEventType;
};

// Turns context-menu events of an item view into openContextMenu with the
// index under the cursor (invalid over no item).
class ItemViewContextEventFilter : public QObject
{
    Q_OBJECT

public:
    ItemViewContextEventFilter(QAbstractItemView *view, QObject *parent = nullptr);
    bool eventFilter(QObject *object, QEvent *event) override;

signals:
    void openContextMenu(const QModelIndex &index, const QPoint &globalPosition);

private:
    QAbstractItemView *mView;
};
