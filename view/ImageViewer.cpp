#include "view/ImageViewer.h"

#include "view/QmvViewerToolbar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>

class ImageViewerPrimaryToolbarWidget : public QmvViewerToolbar
{
public:
    using QmvViewerToolbar::QmvViewerToolbar;
};

class ImageViewerSecondaryToolbarWidget : public QmvViewerToolbar
{
public:
    using QmvViewerToolbar::QmvViewerToolbar;
};

ImageViewer::ImageViewer(const std::vector<Page> &pagePairs,
                         const QMap<QWidget *, std::vector<QWidget *>> &secondaryTools, QWidget *parent,
                         Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , pageContainer(new QWidget(this))
    , pageLayout(new QStackedLayout(pageContainer))
{
    setObjectName(QStringLiteral("ImageViewer"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (int i = 0; i < int(pagePairs.size()); ++i) {
        QPushButton *button = pagePairs[i].first;
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, i]() { showPage(i); });
        buttons.push_back(button);
        pages.push_back(pagePairs[i].second);
        pageLayout->addWidget(pagePairs[i].second);
    }
    auto *primary = new ImageViewerPrimaryToolbarWidget(Qt::Horizontal, this);
    for (QPushButton *button : buttons)
        primary->addWidget(button);
    layout->addWidget(primary);
    layout->addStretch(1);
    for (QWidget *page : pages) {
        const auto tools = secondaryTools.find(page);
        if (tools == secondaryTools.end())
            continue;
        auto *toolbar = new ImageViewerSecondaryToolbarWidget(Qt::Horizontal, this);
        for (QWidget *tool : *tools)
            toolbar->addWidget(tool);
        toolbar->hide();
        layout->insertWidget(layout->count() - 1, toolbar);
        secondaryToolbars.insert(page, toolbar);
    }
    pageContainer->lower();
    if (!pages.empty()) {
        pageLayout->setCurrentIndex(0);
        for (std::size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setChecked(i == 0);
        if (QmvViewerToolbar *first = secondaryToolbars.value(pages.front()))
            first->show();
        QMetaObject::invokeMethod(this, "currentChanged", Qt::QueuedConnection,
                                  Q_ARG(QPushButton *, buttons.front()));
    }
}

QWidget *ImageViewer::currentPage() const
{
    return pageLayout->currentWidget();
}

void ImageViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    pageContainer->setGeometry(0, 0, width(), height());
}

void ImageViewer::showPage(int index)
{
    pageLayout->setCurrentIndex(index);
    for (int i = 0; i < int(buttons.size()); ++i)
        buttons[i]->setChecked(i == index);
    for (auto it = secondaryToolbars.cbegin(); it != secondaryToolbars.cend(); ++it)
        it.value()->setVisible(it.key() == pages[index]);
    emit currentChanged(buttons[index]);
}
