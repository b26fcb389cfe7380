#include "core/OpenGlSupport.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace SysUtils {

bool isOpenGlUsable()
{
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (shared == nullptr || !shared->isValid())
        return false;
    const QSurfaceFormat format = shared->format();
    return format.majorVersion() > 3 || (format.majorVersion() == 3 && format.minorVersion() >= 2);
}

} // namespace SysUtils
