#pragma once

#include <QString>

namespace CrsUtils {

// True when PROJ opens the file at path as a grid of a known format
// (NTv2, GTiff, GTX, ...); false for any other content or a missing file.
bool isReadableGridFile(const QString &path);

} // namespace CrsUtils
