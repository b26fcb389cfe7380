#pragma once

#include "camera/AbstractImageContainer.h"

// A plain QImage (implicitly shared).
class UncompressedImageContainer : public AbstractImageContainer
{
public:
    UncompressedImageContainer() = default;
    explicit UncompressedImageContainer(const QImage &image) { setImage(image); }

    AbstractImageContainer *clone() const override { return new UncompressedImageContainer(mImage); }
    bool isValid() const override { return !mImage.isNull(); }
    bool hasAlphaChannel() const override { return mImage.hasAlphaChannel(); }
    int width() const override { return mImage.width(); }
    int height() const override { return mImage.height(); }
    bool setImage(const QImage &image) override;
    QImage image() const override { return mImage; }
    // The held image, for callers that fill rows in place.
    QImage &imageRef() { return mImage; }
    const QImage &imageRef() const { return mImage; }

private:
    QImage mImage;
};
