#pragma once

#include <QImage>
#include <QSize>

// The pixels of one raster tile or texture behind one interface: plain,
// compressed (JPEG colour plus 8-bit PNG alpha) or blank. No locks: const
// operations may run concurrently; changes need exclusive access.
class AbstractImageContainer
{
public:
    virtual ~AbstractImageContainer() = default;
    // Returns a new container of the same class with equal content, owned by the caller.
    virtual AbstractImageContainer *clone() const = 0;
    virtual bool isValid() const = 0;
    bool isNull() const { return !isValid(); }
    virtual bool hasAlphaChannel() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Replaces the content; true on success.
    virtual bool setImage(const QImage &image) = 0;
    virtual QImage image() const = 0;
    QSize size() const { return QSize(width(), height()); }
};
