#include "crs/GridFileCheck.h"

#include <QFileInfo>

#include <proj.h>

#include <cstring>

namespace CrsUtils {

bool isReadableGridFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isAbsolute())
        return false;
    const PJ_GRID_INFO grid = proj_grid_info(QFile::encodeName(path).constData());
    return std::strcmp(grid.format, "missing") != 0 && grid.n_lon > 0 && grid.n_lat > 0;
}

} // namespace CrsUtils
