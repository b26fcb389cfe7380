#pragma once

#include "camera/Bundle.h"

#include <QString>

// Writes the bundle as an openMVG scene: every view (with its pose prior as
// view priors), the adjusted camera models, the poses, the landmarks as
// structure and the ground control points as control points, image paths
// relative to the current folder. centred moves the whole scene (priors
// included) so that the centre of the lowest pose id lies at the origin. The
// format follows the suffix (".json": openMVG's JSON layout; ".ply": points).
// Views whose intrinsic has no camera model (an imported spherical one) are
// left out, and so are the observations made in them.
// Returns false, leaving any existing file intact, when the bundle's ids do
// not fit a scene or the file cannot be written.
bool exportSfmData(const Bundle &bundle, const QString &path, bool centred);

// Whether a camera export to path is a centred scene (".centered.json", any case).
bool isCentredSceneName(const QString &path);
