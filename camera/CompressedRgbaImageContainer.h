#pragma once

#include "camera/AbstractImageContainer.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

// An image held compressed: colour as JPEG (quality 98) of the RGB888
// image, transparency as an 8-bit greyscale PNG that exists only for images
// whose pixel format carries alpha. image() decodes straight into the rows
// of the result; it may run on several threads at once.
class CompressedRgbaImageContainer : public AbstractImageContainer
{
public:
    // One encoded image and the size it decodes to.
    struct Component
    {
        explicit Component(const char *formatName);

        // Encodes image under the format; on failure (null image, non-positive
        // size, writer error) clears the component and returns false.
        bool encodeImage(const QImage &image, bool isColour);
        void clear();
        // Takes bytes already in the component's format unchanged; bytes of
        // another readable format are decoded and re-encoded. False, component
        // unchanged, when the bytes cannot be read.
        bool loadData(const char *data, int length);
        bool isValid() const;
        QSize size() const { return QSize(int(width), int(height)); }
        // Decodes by Qt's generic loader; a null image when not valid.
        QImage toImage() const;

        QByteArray bytes;
        const char *format;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };

    CompressedRgbaImageContainer();
    explicit CompressedRgbaImageContainer(const QImage &image);
    ~CompressedRgbaImageContainer() override;
    CompressedRgbaImageContainer(const CompressedRgbaImageContainer &) = delete;
    CompressedRgbaImageContainer &operator=(const CompressedRgbaImageContainer &) = delete;

    CompressedRgbaImageContainer *clone() const override;
    // The colour component's validity.
    bool isValid() const override;
    // The alpha component's validity.
    bool hasAlphaChannel() const override;
    int width() const override;
    int height() const override;
    // Compresses image; on failure both components are cleared and false returned.
    bool setImage(const QImage &image) override;
    // RGBA8888 when alpha is stored, RGB888 otherwise; a null image when no
    // colour is stored. Throws std::runtime_error "RGB and Alpha components
    // differ in size", std::logic_error for bytes of the wrong kind, and the
    // codec's error for corrupt bytes; the container stays unchanged.
    QImage image() const override;

    const char *rgbFormat() const;
    const char *alphaFormat() const;
    const QByteArray &rgbData() const;
    const QByteArray &alphaData() const;
    bool setRgbData(const char *data, int length);
    bool setAlphaData(const char *data, int length);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
