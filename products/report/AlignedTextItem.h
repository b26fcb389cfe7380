#pragma once

#include <QGraphicsSimpleTextItem>
#include <QRectF>
#include <QString>

namespace ProfileRenderUtility {

// A chart label anchored at its position by an alignment: with AlignLeft the
// text ends at the anchor, AlignHCenter centres it, else it starts there;
// with AlignTop it lies above the anchor, AlignVCenter centres it, else it
// lies below. Owned by its scene or parent item.
class AlignedTextItem : public QGraphicsSimpleTextItem
{
public:
    AlignedTextItem(const QString &text, int alignment, QGraphicsItem *parent = nullptr);
    AlignedTextItem(const QString &text, QGraphicsItem *parent = nullptr);
    explicit AlignedTextItem(QGraphicsItem *parent = nullptr);
    ~AlignedTextItem() override;

    int alignment() const { return mAlignment; }
    // The rectangle follows at the next boundingRect call.
    void setAlignment(int alignment) { prepareGeometryChange(); mAlignment = alignment; }

    // The plain text rectangle moved by the alignment's shift; cached.
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QPointF shift() const;

    int mAlignment = Qt::AlignLeft | Qt::AlignTop;
    mutable QRectF mRectangle;
};

} // namespace ProfileRenderUtility
