#pragma once

#include "camera/AbstractImageContainer.h"

// A plain QImage: for tiles being computed, edited or read from raster files.
// Copies share the pixels until one of them is written (Qt implicit sharing).
class UncompressedImageContainer : public AbstractImageContainer
{
public:
    UncompressedImageContainer() = default;
    explicit UncompressedImageContainer(const QImage &image);

    UncompressedImageContainer *clone() const override;
    bool isValid() const override;
    bool hasAlphaChannel() const override;
    int width() const override;
    int height() const override;
    // Returns isValid() after storing a shared copy.
    bool setImage(const QImage &image) override;
    QImage image() const override;

    // The held image, for callers that fill its rows in place.
    QImage &imageRef() { return mImage; }
    const QImage &imageRef() const { return mImage; }

private:
    QImage mImage;
};
