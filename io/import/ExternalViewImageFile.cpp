#include "io/import/ExternalViewImageFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

QByteArray formatOfBytes(const QByteArray &data)
{
    if (data.startsWith(QByteArray("\xFF\xD8\xFF", 3)))
        return QByteArrayLiteral("jpg");
    if (data.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return QByteArrayLiteral("png");
    return {};
}

} // namespace

ExternalViewImageFile readExternalViewImage(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The signature first, so that a large file of another kind is never read.
    const QByteArray format = formatOfBytes(file.peek(8));
    if (format.isEmpty())
        return {};
    ExternalViewImageFile image;
    image.data = file.readAll();
    QBuffer buffer(&image.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format == "jpg" ? QByteArrayLiteral("jpeg") : format);
    if (!reader.size().isValid())
        return {};
    image.format = format;
    return image;
}
