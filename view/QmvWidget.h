#pragma once

#include <QWidget>

#include <exception>

// The widget base of the object tabs, with their common error popup.
class QmvWidget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Records the notice "handleError" with {"notice": what()}, then shows the
    // message (UTF-8, not a translation key) in a critical box over widget.
    static void handleError(const std::exception &error, QWidget *widget);
};
