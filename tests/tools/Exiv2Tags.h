#pragma once

#include "tests/common/TestHelpers.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <limits>

// Reading photographs' metadata back through the exiv2 command.
namespace korvenda::test {

// Runs `exiv2 arguments` (which end in -Pkv and the file) and returns its
// "key value" lines; empty when exiv2 fails.
inline QMap<QString, QString> exiv2Tags(const QString &exiv2, const QStringList &arguments)
{
    QByteArray output;
    if (runTool(exiv2, arguments, &output) != 0)
        return {};
    QMap<QString, QString> tags;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line).simplified();
        const int space = text.indexOf(' ');
        if (space > 0)
            tags.insert(text.left(space), text.mid(space + 1));
    }
    return tags;
}

// The value of an EXIF rational "n/d"; NaN when malformed.
inline double rationalValue(const QString &text)
{
    const QStringList parts = text.split('/');
    return parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// Degrees of an EXIF angle "d/1 m/1 s/10000"; NaN when malformed.
inline double exifAngle(const QString &text)
{
    const QStringList parts = text.split(' ');
    if (parts.size() != 3)
        return std::numeric_limits<double>::quiet_NaN();
    return rationalValue(parts[0]) + rationalValue(parts[1]) / 60.0 + rationalValue(parts[2]) / 3600.0;
}

} // namespace korvenda::test
