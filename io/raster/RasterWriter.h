#pragma once

#include "io/raster/RasterFormats.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class CsHandler;

// One output image as its codec sees it: open, rows top to bottom, finish.
// Failures return the detail key of the error ("file_error", "write_error");
// null means success. Implementations turn their codec's fatal errors into "write_error".
class RasterSink
{
public:
    virtual ~RasterSink() = default;

    // path is a temporary file beside the target; info holds the image's
    // georeference in output coordinates; alpha tells whether a tile has alpha.
    virtual const char *open(const QString &path, QSize size, const OrthophotoWorldInfo &info, const CsHandler &handler,
                             bool alpha) = 0;
    // Turns count pixels of straight (not premultiplied) RGBA into the row layout of the codec.
    virtual void convertPixels(const unsigned char *rgba, int count, unsigned char *out) const = 0;
    virtual int bytesPerPixel() const = 0;
    // Fills a row with the colour of uncovered pixels.
    virtual void clearRow(unsigned char *row, int width) const = 0;
    virtual const char *writeRow(unsigned char *row, int y) = 0;
    virtual const char *finish() = 0;
};

// The common save of the three raster formats.
struct RasterSaveSettings
{
    QString label;
    bool split = true;
    double cellSize = -1.0;
    int maxTileSize = 0;
    ImageLoadSaveFormatUtils::DofExtras extras = ImageLoadSaveFormatUtils::DofExtras::Nothing;
    // Tile files are named with the last suffix (JPEG) or the complete suffix.
    bool completeSuffix = true;
    // Largest side the codec takes; 0 for none.
    int sideLimit = 0;
};

LoadSaveResult saveRaster(const RasterSaveSettings &settings, LoadSaveOptions &options, const HolmvarenDOF &orthophoto,
                          const std::function<std::unique_ptr<RasterSink>()> &makeSink);
