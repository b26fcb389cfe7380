#pragma once

#include "camera/AbstractImageContainer.h"

// A size and a pixel format only: a placeholder whose image is allocated on
// demand, for tiles that are painted later.
class BlankImageContainer : public AbstractImageContainer
{
public:
    BlankImageContainer(const QSize &size, QImage::Format format);
    explicit BlankImageContainer(const QImage &image);

    BlankImageContainer *clone() const override;
    // True unless width and height are both 0.
    bool isValid() const override;
    bool hasAlphaChannel() const override;
    int width() const override;
    int height() const override;
    // Keeps the image's size and format; always true.
    bool setImage(const QImage &image) override;
    // Returns a new image of the stored size and format; the pixels are not initialised.
    QImage image() const override;

    QImage::Format format() const { return mFormat; }

private:
    QSize mSize;
    QImage::Format mFormat = QImage::Format_Invalid;
};
