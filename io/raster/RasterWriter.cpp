#include "io/raster/RasterWriter.h"

#include "core/WorldFile.h"
#include "io/dxf/DXFLoadSaveFormat.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/PieceFileName.h"
#include "io/formats/TemporaryTarget.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenDOF.h"

#include "camera/AbstractImageContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

using Subimage = HolmvarenDOF::Subimage;

// A tile image in one of the layouts readSpan reads without converting the whole image.
QImage readableImage(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(QImage::Format_ARGB32);
    }
}

unsigned char unpremultiplied(unsigned value, unsigned alpha)
{
    return alpha == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (value * 255u + alpha / 2) / alpha));
}

// count pixels of row y from column x0 as straight RGBA bytes.
void readSpan(const QImage &image, int y, int x0, int count, unsigned char *rgba)
{
    const unsigned char *line = image.constScanLine(y);
    switch (image.format()) {
    case QImage::Format_RGB888:
        for (int i = 0; i < count; ++i) {
            std::memcpy(rgba + 4 * i, line + 3 * (x0 + i), 3);
            rgba[4 * i + 3] = 255;
        }
        return;
    case QImage::Format_RGBA8888:
        std::memcpy(rgba, line + 4 * x0, std::size_t(count) * 4);
        return;
    case QImage::Format_RGBA8888_Premultiplied:
        for (int i = 0; i < count; ++i) {
            const unsigned char *p = line + 4 * (x0 + i);
            for (int k = 0; k < 3; ++k)
                rgba[4 * i + k] = unpremultiplied(p[k], p[3]);
            rgba[4 * i + 3] = p[3];
        }
        return;
    default: {
        const auto *pixels = reinterpret_cast<const QRgb *>(line) + x0;
        const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
        const bool opaque = image.format() == QImage::Format_RGB32;
        for (int i = 0; i < count; ++i) {
            const QRgb p = pixels[i];
            const unsigned alpha = opaque ? 255u : unsigned(qAlpha(p));
            const unsigned channels[3] = {unsigned(qRed(p)), unsigned(qGreen(p)), unsigned(qBlue(p))};
            for (int k = 0; k < 3; ++k)
                rgba[4 * i + k] = premultiplied ? unpremultiplied(channels[k], alpha) : static_cast<unsigned char>(channels[k]);
            rgba[4 * i + 3] = static_cast<unsigned char>(alpha);
        }
    }
    }
}

// The tiles that overlap one output rectangle, decoded band by band: a tile
// is decoded when the rows reach it and freed when they have passed it. Tiles
// stay as decoded; rows are converted to the codec's layout as they are written.
class BandDecoder
{
public:
    BandDecoder(const HolmvarenDOF &orthophoto, const QRect &rect, const RasterSink &sink) : mRect(rect), mSink(sink)
    {
        const auto &tiles = orthophoto.subimages();
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (QRect(tiles[i].offset, QSize(int(tiles[i].width()), int(tiles[i].height()))).intersects(rect))
                mPending.push_back(i);
        }
        std::stable_sort(mPending.begin(), mPending.end(),
                         [&](std::size_t a, std::size_t b) { return tiles[a].offset.y() < tiles[b].offset.y(); });
        mTiles = &tiles;
    }

    bool empty() const { return mPending.empty(); }

    // Makes the tiles covering row y (absolute) available; false when a tile does not decode.
    bool advance(int y)
    {
        mLive.erase(std::remove_if(mLive.begin(), mLive.end(),
                                   [&](const Live &live) { return live.area.bottom() < y; }),
                    mLive.end());
        std::vector<std::size_t> starting;
        while (mNext < mPending.size() && std::max((*mTiles)[mPending[mNext]].offset.y(), mRect.top()) == y)
            starting.push_back(mPending[mNext++]);
        if (starting.empty())
            return true;
        std::vector<Subimage> copies;
        copies.reserve(starting.size());
        for (std::size_t index : starting)
            copies.push_back((*mTiles)[index]);
        std::vector<QImage> images(copies.size());
        const auto failures = Subimage::parallelDecode(copies, [&](const Subimage *tile, const QImage &image) {
            images[std::size_t(tile - copies.data())] = readableImage(image);
        });
        if (!failures.empty())
            return false;
        for (std::size_t k = 0; k < starting.size(); ++k) {
            if (images[k].isNull())
                continue;
            mLive.push_back({starting[k], QRect(copies[k].offset, images[k].size()), std::move(images[k])});
        }
        std::sort(mLive.begin(), mLive.end(), [](const Live &a, const Live &b) { return a.order < b.order; });
        return true;
    }

    // Writes the live tiles' pixels of row y into row (pixel 0 = mRect.left).
    void fillRow(unsigned char *row, int y)
    {
        const int bpp = mSink.bytesPerPixel();
        for (const Live &live : mLive) {
            if (y < live.area.top() || y > live.area.bottom())
                continue;
            const int left = std::max(live.area.left(), mRect.left());
            const int right = std::min(live.area.right(), mRect.right());
            if (right < left)
                continue;
            const int count = right - left + 1;
            mSpan.resize(std::size_t(count) * 4);
            readSpan(live.image, y - live.area.top(), left - live.area.left(), count, mSpan.data());
            mSink.convertPixels(mSpan.data(), count, row + (left - mRect.left()) * bpp);
        }
    }

private:
    struct Live
    {
        std::size_t order;
        QRect area;
        QImage image;
    };

    const std::vector<Subimage> *mTiles = nullptr;
    QRect mRect;
    const RasterSink &mSink;
    std::vector<std::size_t> mPending;
    std::size_t mNext = 0;
    std::vector<Live> mLive;
    std::vector<unsigned char> mSpan;
};

bool hasAlpha(const HolmvarenDOF &orthophoto)
{
    for (const Subimage &tile : orthophoto.subimages()) {
        if (tile.container && tile.container->hasAlphaChannel())
            return true;
    }
    return false;
}

bool writeExtras(ImageLoadSaveFormatUtils::DofExtras extras, const QString &fileName, const OrthophotoWorldInfo &info,
                 QSize size)
{
    using ImageLoadSaveFormatUtils::DofExtras;
    const double a = info.scale.x(), e = info.scale.y(), b = info.skew.x(), d = info.skew.y();
    if (extras == DofExtras::WorldFile)
        return writeWorldFile(worldFilePath(fileName), {a, e, b, d, info.position.x(), info.position.y()});
    if (extras == DofExtras::Frame) {
        const QFileInfo file(fileName);
        const QString frame = QDir(file.absolutePath()).absoluteFilePath(file.completeBaseName() + QStringLiteral(".dxf"));
        writeOrthophotoFrameDxf(frame, info.position.x() - 0.5 * std::sqrt(a * a + b * b),
                                info.position.y() + 0.5 * std::sqrt(e * e + d * d), size.width() * a,
                                size.height() * e);
    }
    return true;
}

} // namespace

LoadSaveResult saveRaster(const RasterSaveSettings &settings, LoadSaveOptions &options, const HolmvarenDOF &orthophoto,
                          const std::function<std::unique_ptr<RasterSink>()> &makeSink)
{
    const auto error = [&](const char *reason) { return loadSaveError("save_dof_error", settings.label, reason); };
    const FileCoordinates coordinates(options);

    // Resampling places the new grid by the orthophoto's outer corner.
    std::shared_ptr<HolmvarenDOF> resampled;
    const HolmvarenDOF *image = &orthophoto;
    if (settings.cellSize != -1.0 && std::abs(settings.cellSize - orthophoto.resolution()) > 0.001) {
        if (!(settings.cellSize > 0.0) || !std::isfinite(settings.cellSize))
            return error("image_error");
        if (!orthophoto.subimages().empty()) {
            const QRectF world = orthophoto.worldRect();
            const QSize size(int(std::floor(world.width() / settings.cellSize + 0.5)),
                             int(std::floor(std::abs(world.height()) / settings.cellSize + 0.5)));
            const OrthophotoWorldInfo &info = orthophoto.worldInfo();
            const QPointF corner(info.position.x() - (info.scale.x() + info.skew.x()) / 2.0,
                                 info.position.y() - (info.skew.y() + info.scale.y()) / 2.0);
            resampled = DofManipulation::extract(orthophoto, corner, size, settings.cellSize);
            image = resampled.get();
        }
    }

    std::vector<QRect> pieces;
    const QSize extent = image->imageSize();
    if (settings.split) {
        int tile = settings.maxTileSize;
        if (settings.sideLimit > 0)
            tile = std::min(tile, settings.sideLimit);
        pieces = DofManipulation::evenTileGrid(extent, tile);
        if (pieces.empty())
            return error("image_error");
    } else {
        pieces.push_back(QRect(QPoint(0, 0), extent));
    }

    std::size_t totalRows = 0;
    for (const QRect &piece : pieces)
        totalRows += std::size_t(std::max(0, piece.height()));
    FormatProgress progress(options, totalRows);
    const bool alpha = hasAlpha(*image);

    for (std::size_t n = 0; n < pieces.size(); ++n) {
        const QRect &rect = pieces[n];
        std::unique_ptr<RasterSink> sink = makeSink();
        BandDecoder decoder(*image, rect, *sink);
        if (rect.isEmpty() || decoder.empty()) {
            progress.units(std::size_t(std::max(0, rect.height())));
            continue;
        }
        if (settings.sideLimit > 0 && std::max(rect.width(), rect.height()) > settings.sideLimit)
            return error("image_error");
        const OrthophotoWorldInfo info = convertWorldInfo(image->worldInfoAt(rect.topLeft()), coordinates.handler(), true);
        const QString fileName =
            pieces.size() == 1 ? options.fileName : pieceFileName(options.fileName, int(n + 1), settings.completeSuffix);
        TemporaryTarget temporary(fileName);
        if (temporary.path().isEmpty())
            return error(settings.label == QLatin1String("PNG") ? "write_error" : "file_error");
        try {
            if (const char *reason = sink->open(temporary.path(), rect.size(), info, coordinates.handler(), alpha))
                return error(reason);
            std::vector<unsigned char> row(std::size_t(rect.width()) * std::size_t(sink->bytesPerPixel()));
            for (int y = 0; y < rect.height(); ++y) {
                if (!decoder.advance(rect.top() + y))
                    return error("image_error");
                sink->clearRow(row.data(), rect.width());
                decoder.fillRow(row.data(), rect.top() + y);
                if (const char *reason = sink->writeRow(row.data(), y))
                    return error(reason);
                if ((y & 63) == 63)
                    progress.units(64);
            }
            progress.units(std::size_t(rect.height() & 63));
            if (const char *reason = sink->finish())
                return error(reason);
        } catch (const std::bad_alloc &) {
            return error("write_error");
        }
        sink.reset();
        if (!temporary.commit(fileName))
            return error("file_error");
        if (!writeExtras(settings.extras, fileName, info, rect.size()))
            return error("write_error");
    }
    return LoadSaveResult{};
}
