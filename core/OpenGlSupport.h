#pragma once

namespace SysUtils {

// Returns true when 3-D drawing is possible: the application's global share
// context (Qt::AA_ShareOpenGLContexts set before the application) exists, is
// valid and reports OpenGL 3.2 or newer. Call on the GUI thread after the
// application object exists.
bool isOpenGlUsable();

} // namespace SysUtils
