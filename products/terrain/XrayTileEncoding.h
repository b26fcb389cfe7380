#pragma once

#include "camera/AbstractImageContainer.h"

#include <QImage>

#include <memory>

// Compresses one rendered X-ray tile (ARGB32 or RGB32) into the stored form:
// colour as JPEG (quality 98) and, for ARGB32, alpha as an 8-bit greyscale
// PNG. Both are encoded straight from the tile's rows, at the same time, the
// PNG at zlib's fastest level; the result reads back like any compressed
// RGBA container. Throws std::runtime_error when an encoder fails.
std::unique_ptr<AbstractImageContainer> compressXrayTile(const QImage &image);
