#include "io/scene/SplitScene.h"

#include "camera/ImageTransformer.h"
#include "camera/Pinhole.h"
#include "camera/mvg/ImageFile.h"
#include "core/Approximator.h"
#include "io/scene/SceneFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace {

constexpr int kMargin = 5;

struct TileGeometry
{
    int offsetX = 0, offsetY = 0; // source pixel of tile pixel (0, 0)
    int width = 0, height = 0;
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;

    bool ownsPixel(const Eigen::Vector2d &q) const
    {
        return q.x() > marginLeft - 0.5 && q.x() < width - 0.5 - marginRight && q.y() > marginTop - 0.5 &&
               q.y() < height - 0.5 - marginBottom;
    }
};

TileGeometry tileGeometry(const QList<int> &columnWidths, const QList<int> &rowHeights, int row, int column)
{
    TileGeometry tile;
    tile.marginLeft = column > 0 ? kMargin : 0;
    tile.marginRight = column + 1 < columnWidths.size() ? kMargin : 0;
    tile.marginTop = row > 0 ? kMargin : 0;
    tile.marginBottom = row + 1 < rowHeights.size() ? kMargin : 0;
    int x = 0, y = 0;
    for (int c = 0; c < column; ++c)
        x += columnWidths[c];
    for (int r = 0; r < row; ++r)
        y += rowHeights[r];
    tile.offsetX = x - tile.marginLeft;
    tile.offsetY = y - tile.marginTop;
    tile.width = columnWidths[column] + tile.marginLeft + tile.marginRight;
    tile.height = rowHeights[row] + tile.marginTop + tile.marginBottom;
    return tile;
}

} // namespace

QList<int> splitSizes(int length, int n)
{
    QList<int> parts;
    int remaining = length;
    for (int left = n; left > 0; --left) {
        const int part = remaining / left;
        parts.append(part);
        remaining -= part;
    }
    std::reverse(parts.begin(), parts.end());
    return parts;
}

QString tileImagePath(const QString &imagePath, int row, int column)
{
    const int slash = imagePath.lastIndexOf('/');
    const QString folder = slash >= 0 ? imagePath.left(slash) : QString();
    const QString name = imagePath.mid(slash + 1);
    const int dot = name.lastIndexOf('.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    QString path = folder;
    if (!folder.isEmpty() && !folder.endsWith('/'))
        path += '/';
    path += QStringLiteral("%1_%2_%3").arg(base).arg(row).arg(column);
    if (!extension.isEmpty())
        path += '.' + extension;
    return path;
}

void splitBundle(const Bundle &source, Bundle &target, int rows, int columns, TileViewMap *tileViews)
{
    target.local = source.local;
    if (&target != &source) {
        target.poses = source.poses;
        target.ground_control_points = source.ground_control_points;
        target.ground_control_points_prior = source.ground_control_points_prior;
    }
    target.intrinsics.clear();
    target.views.clear();
    target.landmarks.clear();

    std::map<std::tuple<Bundle::Id, int, int>, Bundle::Id> tileIntrinsics;
    for (const auto &[id, record] : source.intrinsics) {
        const auto *pinhole = dynamic_cast<const Pinhole *>(record.camera.get());
        if (!pinhole)
            continue;
        const QList<int> widths = splitSizes(pinhole->width(), columns);
        const QList<int> heights = splitSizes(pinhole->height(), rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const TileGeometry tile = tileGeometry(widths, heights, r, c);
                std::shared_ptr<CameraModel> camera(pinhole->clone());
                auto *tileCamera = static_cast<Pinhole *>(camera.get());
                tileCamera->setSize(tile.width, tile.height);
                tileCamera->setPrincipalPoint(pinhole->principalPointX() - tile.offsetX,
                                              pinhole->principalPointY() - tile.offsetY);
                tileCamera->updateIntrinsic();
                const Bundle::Id newId = target.intrinsics.empty() ? 0 : target.intrinsics.rbegin()->first + 1;
                CameraIntrinsicParameters parameters;
                parameters.camera = camera;
                target.intrinsics[newId] = parameters;
                tileIntrinsics[{id, r, c}] = newId;
            }
    }

    TileViewMap table;
    for (const auto &[id, view] : source.views)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const auto tile = tileIntrinsics.find({view.id_intrinsic, r, c});
                if (tile == tileIntrinsics.end())
                    continue;
                Bundle::View tileView;
                tileView.id_view = target.views.empty() ? 0 : target.views.rbegin()->first + 1;
                tileView.image_path = tileImagePath(view.image_path, r, c);
                tileView.id_pose = view.id_pose;
                tileView.id_intrinsic = tile->second;
                target.views[tileView.id_view] = tileView;
                table[id][{r, c}] = tileView.id_view;
            }

    for (const auto &[id, landmark] : source.landmarks) {
        Bundle::Landmark &copy = target.landmarks[id];
        copy.position = landmark.position;
        copy.color = landmark.color;
        for (const auto &[viewId, observation] : landmark.observations) {
            const auto tiles = table.find(viewId);
            if (tiles == table.end())
                continue;
            const CameraModel *camera = cameraOfIntrinsic(source, source.views.at(viewId).id_intrinsic);
            if (!camera)
                continue;
            const Eigen::Vector2d plane = camera->removeDistortion(camera->imageToCamera(observation.position));
            const QList<int> widths = splitSizes(camera->width(), columns);
            const QList<int> heights = splitSizes(camera->height(), rows);
            for (const auto &[rowColumn, tileViewId] : tiles->second) {
                const CameraModel *tileCamera = target.intrinsics.at(target.views.at(tileViewId).id_intrinsic).camera.get();
                if (!tileCamera)
                    continue;
                const Eigen::Vector2d q = tileCamera->cameraToImage(tileCamera->addDistortion(plane));
                if (!tileGeometry(widths, heights, rowColumn.first, rowColumn.second).ownsPixel(q))
                    continue;
                Bundle::Landmark::Observation moved = observation;
                moved.position = q;
                copy.observations[tileViewId] = moved;
            }
        }
    }
    if (tileViews)
        *tileViews = std::move(table);
}

void convertToSplitScene(const Bundle &source, int rows, int columns, Bundle *target, const QString &imageFolder,
                         const QString &outputFolder, int quality, Approximator::Proxy *progress)
{
    const bool imageMode = !imageFolder.isEmpty() && !outputFolder.isEmpty();
    if (!imageMode && !target)
        return;
    std::unique_ptr<Bundle> temporary;
    if (!target) {
        temporary = std::make_unique<Bundle>();
        target = temporary.get();
    }
    TileViewMap table;
    splitBundle(source, *target, rows, columns, &table);
    if (!imageMode)
        return;
    if (!QDir().mkpath(outputFolder))
        throw std::runtime_error("Cannot create the output folder " + outputFolder.toStdString());

    const std::vector<Bundle::Id> views = [&] {
        std::vector<Bundle::Id> ids;
        for (const auto &entry : source.views)
            ids.push_back(entry.first);
        return ids;
    }();
    if (progress)
        progress->checkPoint();
    tbb::parallel_for(std::size_t(0), views.size(), [&](std::size_t k) {
        const Bundle::Id viewId = views[k];
        const Bundle::View &view = source.views.at(viewId);
        const QString sourcePath = resolveImagePath(imageFolder, view.image_path);
        mvg::image::Image<mvg::image::RGBColor> image;
        if (!readImageRgb(sourcePath, image)) {
            std::cerr << "Unable to read image: " << sourcePath.toStdString() << std::endl;
            return;
        }
        const CameraModel *camera = cameraOfIntrinsic(source, view.id_intrinsic);
        const auto tiles = table.find(viewId);
        const auto pose = source.poses.find(view.id_pose);
        if (tiles == table.end() || !camera || pose == source.poses.end())
            return;
        bool allWritten = true;
        for (const auto &[rowColumn, tileViewId] : tiles->second) {
            const Bundle::View &tileView = target->views.at(tileViewId);
            const CameraModel *tileCamera = target->intrinsics.at(tileView.id_intrinsic).camera.get();
            if (!target->isPoseAndIntrinsicDefined(tileView) || !tileCamera)
                continue;
            const QString tilePath = pathBelowFolder(outputFolder, tileView.image_path);
            if (tilePath.isEmpty()) {
                std::cerr << "Refusing output outside the output folder: " << tileView.image_path.toStdString()
                          << std::endl;
                allWritten = false;
                continue;
            }
            const ImageTransformer transformer(*camera, *tileCamera);
            const auto tileImage = transformer.transform(image, pose->second, pose->second, nullptr, false);
            QDir().mkpath(QFileInfo(tilePath).absolutePath());
            if (writeSceneImage(tilePath, tileImage, quality)) {
                if (progress)
                    progress->checkPoint();
            } else {
                std::cerr << "Unable to write image: " << tilePath.toStdString() << std::endl;
                allWritten = false;
            }
        }
        // Only a source inside this run's own output folder is removed, and
        // only once every tile of it exists.
        if (allWritten && isInsideFolder(outputFolder, sourcePath) && !QFile::remove(sourcePath))
            throw std::runtime_error("Cannot remove the tiled image " + sourcePath.toStdString());
    });
}
