#include "view/popups/QmvImageSearch.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QmvImageSearch::QmvImageSearch(const QStringList &missingPaths, int totalImages, QWidget *parent)
    : QDialog(parent)
    , mMessage(tr("missing_images_will_be_disabled").arg(missingPaths.size()).arg(totalImages))
{
    setObjectName(QStringLiteral("QmvImageSearch"));
    setWindowTitle(tr("missing_images_title"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(mMessage, this);
    label->setObjectName(QStringLiteral("messageLabel"));
    layout->addWidget(label);
    auto *list = new QListWidget(this);
    list->addItems(missingPaths);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *browse = buttons->addButton(tr("browse"), QDialogButtonBox::AcceptRole);
    browse->setObjectName(QStringLiteral("browseButton"));
    QPushButton *ignore = buttons->addButton(tr("ignore"), QDialogButtonBox::RejectRole);
    ignore->setObjectName(QStringLiteral("ignoreButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 360);
}
