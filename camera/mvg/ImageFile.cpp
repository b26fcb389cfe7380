#include "camera/mvg/ImageFile.h"

#include "camera/mvg/image/ImageIo.h"
#include "core/FileBytes.h"
#include "core/FileHandle.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

ImageFileType imageFileTypeOf(const QString &path)
{
    static const std::pair<const char *, ImageFileType> suffixes[] = {
        {".png", ImageFileType::Png},   {".ppm", ImageFileType::Pnm},  {".pgm", ImageFileType::Pnm},
        {".pbm", ImageFileType::Pnm},   {".pnm", ImageFileType::Pnm},  {".jpg", ImageFileType::Jpeg},
        {".jpeg", ImageFileType::Jpeg}, {".tif", ImageFileType::Tiff}, {".tiff", ImageFileType::Tiff}};
    for (const auto &[suffix, type] : suffixes)
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return type;
    return ImageFileType::Other;
}

bool readImageFile(const QString &path, std::vector<unsigned char> &pixels, int &width, int &height, int &channels)
{
    const FileHandle file = openFile(path, QStringLiteral("rb"));
    if (!file.isOpen())
        return false;
    switch (imageFileTypeOf(path)) {
    case ImageFileType::Png:
        return mvg::image::ReadPngStream(file.get(), &pixels, &width, &height, &channels);
    case ImageFileType::Jpeg:
        return mvg::image::ReadJpgStream(file.get(), &pixels, &width, &height, &channels);
    case ImageFileType::Pnm:
        return mvg::image::ReadPnmStream(file.get(), &pixels, &width, &height, &channels);
    default:
        return false;
    }
}

bool readImageRgb(const QString &path, mvg::image::Image<mvg::image::RGBColor> &image)
{
    std::vector<unsigned char> pixels;
    int width = 0, height = 0, channels = 0;
    if (!readImageFile(path, pixels, width, height, channels) || (channels != 3 && channels != 4))
        return false;
    return mvg::image::pixelsToImage(pixels, width, height, channels, &image);
}

bool writeRgbImage(const QString &path, const mvg::image::Image<mvg::image::RGBColor> &image)
{
    const ImageFileType type = imageFileTypeOf(path);
    if (type == ImageFileType::Tiff || type == ImageFileType::Other)
        return false;
    std::vector<unsigned char> pixels;
    mvg::image::imageToPixels(image, &pixels);
    return mvg::image::WriteImage(QFile::encodeName(path).toStdString(), pixels, image.Width(), image.Height(), 3,
                                  90);
}

bool writeQImageFile(const QString &path, const QImage &image, Approximator::Proxy &proxy)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    const QByteArray format = QFileInfo(path).suffix().toUtf8();
    const bool saved = image.save(&buffer, format.constData());
    buffer.close();
    return saved && writeFileBytes(path, bytes.constData(), std::size_t(bytes.size()), proxy);
}
