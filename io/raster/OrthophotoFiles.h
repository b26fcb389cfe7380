#pragma once

#include "model/HolmvarenDOF.h"
#include "model/LoadSaveFormat.h"

#include <memory>

#include <QString>

class CsHandler;

namespace Approximator {
class Proxy;
}

// The entry points through which the user interface and the scripts read
// and write orthophoto images (the orthophoto type's save, load and format
// lookup; they live here because the formats do).

// Fills info's affine terms from the georeference of the image at path, in
// the file's units: for a TIFF (isTiff) with ModelTiepointTag and
// ModelPixelScaleTag from those (the tie point is the outer corner unless
// GTRasterTypeGeoKey says PixelIsPoint), else from the world file beside
// it. Throws std::runtime_error "World Info could not be loaded" when no
// georeference can be read (also for a zero or non-finite pixel size) and
// "Orthophoto skew is not supported." for rotation terms.
void readOrthophotoWorldInfo(OrthophotoWorldInfo &info, const QString &path, bool isTiff);

// A new JPEG ("jpg", "jpeg"), TIFF ("tif", "tiff") or PNG ("png") format for
// loading path, by the end of the name in any case, with the file's
// georeference in its worldInfo. Throws std::invalid_argument "DOF load -
// Unsupported format" for other names, and readOrthophotoWorldInfo's errors.
std::shared_ptr<LoadSaveFormat<HolmvarenDOF>> orthophotoFormatForFile(const QString &path);

// Saves through format with a copy of handler; throws std::invalid_argument
// with the messages joined by blanks when the result is an error.
LoadSaveResult saveOrthophoto(const std::shared_ptr<LoadSaveFormat<HolmvarenDOF>> &format,
                              const HolmvarenDOF &orthophoto, const QString &path, Approximator::Proxy *progress,
                              const CsHandler &handler);

// Loads a new orthophoto into orthophoto, not generated, named after the
// file's complete base name. Throws std::runtime_error "Can't load DOF,
// missing files" when path does not exist and std::invalid_argument with the
// joined messages when the format fails (orthophoto is then unchanged).
void loadOrthophoto(const std::shared_ptr<LoadSaveFormat<HolmvarenDOF>> &format, HolmvarenDOF::Ptr &orthophoto,
                    const QString &path, Approximator::Proxy *progress, const CsHandler &handler);
