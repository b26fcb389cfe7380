#pragma once

#include "camera/AbstractImageContainer.h"

#include <QByteArray>

#include <memory>

// Colour as JPEG (quality 98) and alpha as an 8-bit greyscale PNG, both kept
// encoded; image() decodes straight into the result's rows.
class CompressedRgbaImageContainer : public AbstractImageContainer
{
public:
    // One encoded image: bytes (null when empty), the fixed Qt format name and the size.
    class Component
    {
    public:
        explicit Component(const char *format) : mFormat(format) {}

        // Encodes image in the component's format; false (and empty) for a null or empty image.
        bool encodeImage(const QImage &image);
        void clear();
        // Keeps bytes already in the component's format as they are; other
        // formats are decoded and encoded. False, unchanged, when unreadable.
        bool loadData(const char *data, int length);
        bool isValid() const { return !mBytes.isNull() && mWidth != 0 && mHeight != 0; }
        QSize size() const { return QSize(int(mWidth), int(mHeight)); }
        QImage toImage() const;
        const QByteArray &bytes() const { return mBytes; }
        const char *format() const { return mFormat; }

    private:
        QByteArray mBytes;
        const char *mFormat;
        qint64 mWidth = 0;
        qint64 mHeight = 0;
    };

    CompressedRgbaImageContainer();
    explicit CompressedRgbaImageContainer(const QImage &image);
    ~CompressedRgbaImageContainer() override;
    CompressedRgbaImageContainer(const CompressedRgbaImageContainer &) = delete;
    CompressedRgbaImageContainer &operator=(const CompressedRgbaImageContainer &) = delete;

    AbstractImageContainer *clone() const override;
    bool isValid() const override;
    bool hasAlphaChannel() const override;
    int width() const override;
    int height() const override;
    bool setImage(const QImage &image) override;
    // Returns RGBA8888 when alpha is stored, else RGB888; a null image when
    // empty. Throws std::logic_error or std::runtime_error for inconsistent or
    // corrupt components; the container stays unchanged.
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
