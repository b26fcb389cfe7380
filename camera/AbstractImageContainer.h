#pragma once

#include <QImage>
#include <QSize>

// Holder of one raster tile's pixels (orthophoto and X-ray tiles, mesh
// textures). Const operations only read, so several threads may decode the
// same container at once; setImage needs exclusive access.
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
    // Returns the pixels, decoded where the container holds them encoded.
    virtual QImage image() const = 0;

    QSize size() const { return QSize(width(), height()); }

protected:
    AbstractImageContainer() = default;
    AbstractImageContainer(const AbstractImageContainer &) = default;
    AbstractImageContainer &operator=(const AbstractImageContainer &) = default;
};
