#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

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
