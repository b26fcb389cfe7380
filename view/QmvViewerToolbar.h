#pragma once

#include <QPushButton>
#include <QWidget>

class QBoxLayout;

// A small floating bar of tool buttons over a view: a frame with a box
// layout, horizontal or vertical, that adds its widgets in order.
class QmvViewerToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit QmvViewerToolbar(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    Qt::Orientation orientation() const { return mOrientation; }

private:
    Qt::Orientation mOrientation;
    QBoxLayout *mLayout;
};

// A square icon button of a viewer toolbar.
class QmvViewerToolbarPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit QmvViewerToolbarPushButton(const QIcon &icon, QWidget *parent = nullptr);
};
