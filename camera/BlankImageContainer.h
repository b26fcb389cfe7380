#pragma once

#include "camera/AbstractImageContainer.h"

// A size and a pixel format without pixels; image() allocates them uninitialised.
class BlankImageContainer : public AbstractImageContainer
{
public:
    BlankImageContainer(const QSize &size, QImage::Format format) : mSize(size), mFormat(format) {}
    explicit BlankImageContainer(const QImage &image) { setImage(image); }

    AbstractImageContainer *clone() const override { return new BlankImageContainer(mSize, mFormat); }
    bool isValid() const override { return !(mSize.width() == 0 && mSize.height() == 0); }
    bool hasAlphaChannel() const override { return QImage(1, 1, mFormat).hasAlphaChannel(); }
    int width() const override { return mSize.width(); }
    int height() const override { return mSize.height(); }
    bool setImage(const QImage &image) override;
    QImage image() const override { return QImage(mSize, mFormat); }

private:
    QSize mSize;
    QImage::Format mFormat = QImage::Format_Invalid;
};
