#pragma once

#include <QByteArray>
#include <QString>

// An image file taken into an external view: a JPEG or PNG whose header an
// image reader can size, read whole. Anything else (a text file, a folder,
// an unreadable or oversized file) is not an image.
struct ExternalViewImageFile
{
    // "jpg" or "png"; empty when the file is no such image.
    QByteArray format;
    QByteArray data;

    bool isValid() const { return !format.isEmpty(); }
};

// Reads path when it is an image of at most maxBytes bytes.
ExternalViewImageFile readExternalViewImage(const QString &path, qint64 maxBytes);
