#include "view/QmvViewerToolbar.h"

#include <QBoxLayout>

namespace {

constexpr int kButtonSize = 32;

} // namespace

QmvViewerToolbar::QmvViewerToolbar(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , mOrientation(orientation)
    , mLayout(orientation == Qt::Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(this))
                                            : static_cast<QBoxLayout *>(new QVBoxLayout(this)))
{
    mLayout->setContentsMargins(2, 2, 2, 2);
    mLayout->setSpacing(2);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QmvViewerToolbar { background-color: rgba(33, 40, 48, 200); border-radius: 4px; }"));
}

void QmvViewerToolbar::addWidget(QWidget *widget)
{
    mLayout->addWidget(widget);
}

QmvViewerToolbarPushButton::QmvViewerToolbarPushButton(const QIcon &icon, QWidget *parent)
    : QPushButton(icon, QString(), parent)
{
    setFixedSize(kButtonSize, kButtonSize);
    setIconSize(QSize(kButtonSize - 8, kButtonSize - 8));
    setFocusPolicy(Qt::NoFocus);
}
