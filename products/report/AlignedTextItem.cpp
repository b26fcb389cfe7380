#include "products/report/AlignedTextItem.h"

#include <QPainter>

namespace ProfileRenderUtility {

AlignedTextItem::AlignedTextItem(const QString &text, int alignment, QGraphicsItem *parent)
    : QGraphicsSimpleTextItem(text, parent), mAlignment(alignment)
{
    setFlag(ItemSendsGeometryChanges);
    mRectangle = QGraphicsSimpleTextItem::boundingRect();
}

AlignedTextItem::AlignedTextItem(const QString &text, QGraphicsItem *parent)
    : AlignedTextItem(text, Qt::AlignLeft | Qt::AlignTop, parent)
{
}

AlignedTextItem::AlignedTextItem(QGraphicsItem *parent) : AlignedTextItem(QString(), parent) {}

AlignedTextItem::~AlignedTextItem() = default;

QPointF AlignedTextItem::shift() const
{
    const QRectF plain = QGraphicsSimpleTextItem::boundingRect();
    double dx = 0.0;
    if (mAlignment & Qt::AlignLeft)
        dx = -plain.width();
    else if (mAlignment & Qt::AlignHCenter)
        dx = -plain.width() / 2.0;
    double dy = 0.0;
    if (mAlignment & Qt::AlignTop)
        dy = plain.height();
    else if (mAlignment & Qt::AlignVCenter)
        dy = plain.height() / 2.0;
    return QPointF(dx, -dy);
}

QRectF AlignedTextItem::boundingRect() const
{
    mRectangle = QGraphicsSimpleTextItem::boundingRect().translated(shift());
    return mRectangle;
}

void AlignedTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    painter->save();
    painter->translate(shift());
    QGraphicsSimpleTextItem::paint(painter, option, widget);
    painter->restore();
}

} // namespace ProfileRenderUtility
