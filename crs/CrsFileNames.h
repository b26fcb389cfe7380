#pragma once

#include <QString>

namespace CrsUtils {

// True for a bare file name that can safely be joined to a folder: not
// empty, no directory separator, not "." or "..", not absolute.
bool isPlainFileName(const QString &name);

} // namespace CrsUtils
