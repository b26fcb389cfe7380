#include "model/HolmvarenDOF.h"

#include "camera/AbstractImageContainer.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

namespace {

using Subimage = HolmvarenDOF::Subimage;
using Failures = Subimage::DecodeFailures;

// Returns the tile's image, or a reason it has none.
QImage decodeTile(const Subimage &tile, QString &error)
{
    try {
        if (!tile.container) {
            error = QStringLiteral("Tile has no image container");
            return QImage();
        }
        QImage image = tile.container->image();
        if (image.isNull())
            error = QStringLiteral("Tile image is empty");
        return image;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    return QImage();
}

// Decodes every tile on TBB workers. Decoding failures are collected; the
// callback's exceptions cancel the rest (own context) and propagate.
template <typename Deliver>
Failures decodeAll(const std::vector<Subimage> &tiles, const Deliver &deliver)
{
    Failures failures;
    if (tiles.empty())
        return failures;
    std::mutex failuresMutex;
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, tiles.size(), 1),
        [&](const tbb::blocked_range<std::size_t> &range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                QString error;
                QImage image = decodeTile(tiles[i], error);
                if (image.isNull()) {
                    std::lock_guard<std::mutex> lock(failuresMutex);
                    failures.push_back({&tiles[i], error});
                    continue;
                }
                deliver(&tiles[i], image);
            }
        },
        tbb::auto_partitioner(), context);
    // Tiles lie in one vector, so address order is vector order.
    std::sort(failures.begin(), failures.end(), [](const Subimage::DecodeFailure &a, const Subimage::DecodeFailure &b) {
        return a.subimage < b.subimage;
    });
    return failures;
}

template <typename Callback>
Failures decodeOrthophotos(const std::vector<HolmvarenDOF::Ptr> &orthophotos, const Callback &callback)
{
    std::vector<Failures> perOrthophoto(orthophotos.size());
    if (orthophotos.empty())
        return {};
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, orthophotos.size(), 1),
        [&](const tbb::blocked_range<std::size_t> &range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                perOrthophoto[i] = Subimage::parallelDecode(orthophotos[i]->subimages(), callback);
        },
        tbb::auto_partitioner(), context);
    Failures failures;
    for (Failures &part : perOrthophoto)
        failures.insert(failures.end(), part.begin(), part.end());
    return failures;
}

} // namespace

Failures Subimage::parallelDecode(const std::vector<Subimage> &tiles,
                                  const std::function<void(const Subimage *, const QImage &)> &callback)
{
    return decodeAll(tiles, [&](const Subimage *tile, QImage &image) { callback(tile, image); });
}

Failures Subimage::parallelDecode(const std::vector<Subimage> &tiles,
                                  const std::function<void(const Subimage *, const QPixmap &)> &callback)
{
    return decodeAll(tiles, [&](const Subimage *tile, QImage &image) {
        const QPixmap pixmap = QPixmap::fromImage(std::move(image));
        callback(tile, pixmap);
    });
}

Failures HolmvarenDOF::parallelDecodeSubimages(const std::vector<Ptr> &orthophotos,
                                               const std::function<void(const Subimage *, const QImage &)> &callback)
{
    return decodeOrthophotos(orthophotos, callback);
}

Failures HolmvarenDOF::parallelDecodeSubimages(const std::vector<Ptr> &orthophotos,
                                               const std::function<void(const Subimage *, const QPixmap &)> &callback)
{
    return decodeOrthophotos(orthophotos, callback);
}
