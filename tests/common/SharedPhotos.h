#pragma once

#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace korvenda::test {

// Copies the photographs of the shared folder into target and returns false
// when one cannot be copied. An alignment writes its working folder beside
// the photographs, and the shared test data must stay untouched.
inline bool copySharedPhotos(const QString &folder, const QString &target)
{
    const QDir source(folder);
    for (const QString &name : source.entryList({"*.jpg", "*.jpeg", "*.png", "*.tif", "*.tiff"},
                                                QDir::Files, QDir::Name)) {
        if (!QFile::copy(source.filePath(name), QDir(target).filePath(name)))
            return false;
    }
    return true;
}

} // namespace korvenda::test
