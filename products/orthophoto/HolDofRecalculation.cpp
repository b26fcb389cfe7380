// Manual assignment of photographs to cells and recalculation of tiles.
#include "products/orthophoto/HolDofCalculation.h"

#include "camera/AbstractImageContainer.h"
#include "camera/ImageUtils.h"
#include "core/Approximator.h"
#include "core/BitGrid.h"

#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <stdexcept>

namespace {

// The snapped position of cell (r, k)'s south-west node.
QPointF cellPosition(const HolmvarenDOF::Data &record, int r, int k)
{
    const double c = double(record.cellSize);
    return QPointF(c * std::floor((c * k + record.origin.x()) / c + 0.5),
                   c * std::floor((c * r + record.origin.y()) / c + 0.5));
}

std::vector<std::pair<qint64, double>> sortedByArea(const std::map<qint64, double> &areas)
{
    std::vector<std::pair<qint64, double>> list(areas.begin(), areas.end());
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return list;
}

bool assignsNothing(const Eigen::MatrixXi &selection)
{
    return selection.size() == 0 || (selection.array() == -1).all();
}

} // namespace

void HolDofCalculation::initSelectionMatrices(const HolmvarenDOF &orthophoto, QVector<Eigen::MatrixXi> &matrices)
{
    const auto &tiles = orthophoto.subimages();
    matrices.resize(int(tiles.size()));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto &record = tiles[i].data;
        if (record && record->dsmMatrix.rows() > 0 && record->dsmMatrix.cols() > 0)
            matrices[int(i)] = Eigen::MatrixXi::Constant(record->dsmMatrix.rows() - 1, record->dsmMatrix.cols() - 1, -1);
        else
            matrices[int(i)] = Eigen::MatrixXi();
    }
}

std::vector<std::pair<qint64, double>> HolDofCalculation::viewAreasInPolygon(const HolmvarenDOF &orthophoto,
                                                                             const QPolygonF &polygon,
                                                                             Approximator::Proxy &progress)
{
    std::map<qint64, double> areas;
    for (const HolmvarenDOF::Subimage &tile : orthophoto.subimages()) {
        if (!tile.data)
            continue;
        const bool wasPrepared = tile.data->prepared;
        setData(tile.data, progress);
        const HolmvarenDOF::Data &record = *tile.data;
        const double cellArea = double(record.cellSize * record.cellSize);
        for (int r = 0; r + 1 < record.dsmMatrix.rows(); ++r) {
            for (int k = 0; k + 1 < record.dsmMatrix.cols(); ++k) {
                if (!polygon.containsPoint(cellPosition(record, r, k), Qt::OddEvenFill))
                    continue;
                for (const auto &[id, grid] : record.projectableCells) {
                    if (grid.test(r, k))
                        areas[qint64(id)] += cellArea;
                }
            }
        }
        // The projections of one block at a time are held.
        if (!wasPrepared)
            tile.data->dropPrepared();
    }
    return sortedByArea(areas);
}

std::vector<std::pair<qint64, double>>
HolDofCalculation::rankViewsInPolygon(const std::vector<HolmvarenDOF::Ptr> &orthophotos, const QPolygonF &polygon,
                                      Approximator::Proxy &progress)
{
    const auto phases = progress.cast<Approximator::Main>(orthophotos.size());
    std::map<qint64, double> totals;
    for (std::size_t i = 0; i < orthophotos.size(); ++i) {
        for (const auto &[id, area] : viewAreasInPolygon(*orthophotos[i], polygon, phases->proxy(i)))
            totals[id] += area;
    }
    return sortedByArea(totals);
}

void HolDofCalculation::assignViewInPolygon(const HolmvarenDOF &orthophoto, QVector<Eigen::MatrixXi> &matrices,
                                            const QPolygonF &polygon, int viewId)
{
    if (!orthophoto.hasData())
        return;
    const auto &tiles = orthophoto.subimages();
    for (std::size_t i = 0; i < tiles.size() && int(i) < matrices.size(); ++i) {
        Eigen::MatrixXi &matrix = matrices[int(i)];
        if (matrix.size() == 0 || !tiles[i].data)
            continue;
        const HolmvarenDOF::Data &record = *tiles[i].data;
#pragma omp parallel for schedule(static)
        for (int r = 0; r < int(matrix.rows()); ++r) {
            for (int k = 0; k < int(matrix.cols()); ++k) {
                if (polygon.containsPoint(cellPosition(record, r, k), Qt::OddEvenFill))
                    matrix(r, k) = viewId;
            }
        }
    }
}

HolmvarenDOF::Subimage HolDofCalculation::recalculate(const HolmvarenDOF::Subimage &tile,
                                                      Approximator::Proxy &progress,
                                                      const Eigen::MatrixXi &selection)
{
    if (!tile.data || assignsNothing(selection))
        return HolmvarenDOF::Subimage(tile);
    progress.statusChanged(false, tr("recalculating_dof"));
    HolmvarenDOF::Subimage copy(tile);
    try {
        const bool wasPrepared = copy.data->prepared;
        setData(copy.data, progress);
        const bool forced = chooseViews(selection);
        cv::Mat image = QImageToCvMat(copy.container->image(), true);
        if (image.depth() != CV_8U)
            image.convertTo(image, CV_8U);
        if (image.channels() == 3)
            cv::cvtColor(image, image, cv::COLOR_BGR2BGRA);
        {
            const std::unique_ptr<QTemporaryDir> folder = tempDirectory();
            calculateBlock(image, QDir(folder->path()), forced, progress);
        }
        copy.container->setImage(ImageUtils::cvMatToQImage(image));
        if (!wasPrepared)
            copy.data->dropPrepared();
    } catch (const cv::Exception &) {
        copy.data->dropPrepared();
        throw std::runtime_error(tr("exception_bad_alloc").toUtf8().toStdString());
    } catch (const std::bad_alloc &) {
        copy.data->dropPrepared();
        throw std::runtime_error(tr("exception_bad_alloc").toUtf8().toStdString());
    }
    return copy;
}
