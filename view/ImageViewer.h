#pragma once

#include <QMap>
#include <QWidget>

#include <utility>
#include <vector>

class QPushButton;
class QStackedLayout;
class QmvViewerToolbar;

// The view of the images tab: pages of which one fills the widget, with a
// primary toolbar of one checkable button per page and each page's own
// secondary toolbar floating over the top-left corner.
class ImageViewer : public QWidget
{
    Q_OBJECT

public:
    using Page = std::pair<QPushButton *, QWidget *>;
    ImageViewer(const std::vector<Page> &pages, const QMap<QWidget *, std::vector<QWidget *>> &secondaryTools,
                QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    QWidget *currentPage() const;
    // The secondary toolbar of page, null when it has none.
    QmvViewerToolbar *secondaryToolbar(QWidget *page) const { return secondaryToolbars.value(page); }

signals:
    void currentChanged(QPushButton *button);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPage(int index);

    QWidget *pageContainer;
    QStackedLayout *pageLayout;
    std::vector<QWidget *> pages;
    std::vector<QPushButton *> buttons;
    QMap<QWidget *, QmvViewerToolbar *> secondaryToolbars;
};

