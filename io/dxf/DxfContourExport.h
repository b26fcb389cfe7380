#pragma once

#include "model/HolmvarenContourLines.h"

#include <QString>

#include <vector>

class CsHandler;

// Contour lines as 2-D polylines (at their elevation when threeD) on the
// layers "contours1" (every fifth level) and "contours2", with one height
// label per line at its northernmost vertex on "text2" / "text1". False when
// the file cannot be written; an existing file is then left as it was.
bool exportContourLinesDxf(const std::vector<HolmvarenContourLines::Ptr> &contours, const QString &fileName,
                           const CsHandler &handler, bool threeD);
