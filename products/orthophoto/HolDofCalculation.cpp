#include "products/orthophoto/HolDofCalculation.h"

#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "camera/ImageUtils.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"
#include "products/orthophoto/DofViews.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>

namespace {

std::runtime_error memoryError()
{
    return std::runtime_error(HolDofCalculation::tr("exception_bad_alloc").toUtf8().toStdString());
}

} // namespace

HolDofCalculation::HolDofCalculation(std::shared_ptr<HolmvarenDOF::Data> data)
    : mData(std::move(data))
{
}

HolDofCalculation::~HolDofCalculation() = default;

QVector<QRect> HolDofCalculation::blockRects(int cellColumns, int cellRows, int f)
{
    QVector<QRect> blocks;
    if (cellColumns < 1 || cellRows < 1 || f < 1)
        return blocks;
    const int nx = int(std::ceil(double(f) * cellColumns / MaxBlockSide));
    const int ny = int(std::ceil(double(f) * cellRows / MaxBlockSide));
    const int bw = cellColumns / nx;
    const int bh = cellRows / ny;
    const int rx = cellColumns - nx * bw;
    const int ry = cellRows - ny * bh;
    for (int by = 0; by < ny; ++by) {
        const int y0 = by * bh + std::min(by, ry);
        const int y1 = y0 + bh + (by < ry ? 1 : 0);
        for (int bx = 0; bx < nx; ++bx) {
            const int x0 = bx * bw + std::min(bx, rx);
            const int x1 = x0 + bw + (bx < rx ? 1 : 0);
            blocks.append(QRect(QPoint(x0, y0), QPoint(x1, y1)));
        }
    }
    return blocks;
}

HolmvarenDOF::Ptr HolDofCalculation::calculate(const std::shared_ptr<HolDofCalculationOptions> &options,
                                               Approximator::Proxy &progress)
{
    if (!options || !options->dsm || !options->imageSet)
        throw std::invalid_argument("The orthophoto needs a surface and an image set");
    const HolmvarenMeshCloud &dsm = *options->dsm;
    const int columns = int(dsm.heightGrid().cols());
    const int rows = int(dsm.heightGrid().rows());
    options->blocks = blockRects(columns - 1, rows - 1, options->resolution);

    const auto phases = progress.cast<Approximator::Main>(std::size_t(options->blocks.size()));
    for (int k = 0; k < options->blocks.size(); ++k) {
        const QRect &block = options->blocks[k];
        phases->setPhase(std::size_t(k), Approximator::Fn::Constant(1.0), QString(),
                         double(block.width()) * double(block.height()));
    }
    HolDofCalculation calculation(std::make_shared<HolmvarenDOF::Data>());
    HolmvarenDOF::Ptr result = calculation.calculateBlocks(options, *phases, Eigen::MatrixXi());
    if (result) {
        if (QCoreApplication::instance())
            result->moveToThread(QCoreApplication::instance()->thread());
        result->rendered = true;
    }
    return result;
}

HolmvarenDOF::Ptr HolDofCalculation::calculateBlocks(const std::shared_ptr<HolDofCalculationOptions> &options,
                                                     Approximator::Main &blockPhases,
                                                     const Eigen::MatrixXi &selection)
{
    try {
        const HolmvarenMeshCloud &dsm = *options->dsm;
        const float c = dsm.gridCellSize();
        const int f = options->resolution;
        const Eigen::Index rows = dsm.heightGrid().rows();
        mData->origin = Eigen::Vector3d(dsm.origin().x, dsm.origin().y, dsm.origin().z);
        mData->cellSize = c;
        mData->cellResolution = f;
        mData->imageSet = HolmvarenImageSet::clone(*options->imageSet, false, false);
        if (options->blocks.isEmpty())
            return nullptr;
        const std::shared_ptr<HolmvarenDOF::Data> templateRecord = mData;

        std::vector<HolmvarenDOF::Subimage> tiles;
        for (int k = 0; k < options->blocks.size(); ++k) {
            const QRect &block = options->blocks[k];
            const int x0 = block.left();
            const int y0 = block.top();
            Approximator::Proxy &proxy = blockPhases.proxy(std::size_t(k));
            auto record = std::make_shared<HolmvarenDOF::Data>(*templateRecord);
            record->dsmMatrix = dsm.heightGrid().block(y0, x0, block.height(), block.width());
            record->origin.x() += double(float(x0) * c);
            record->origin.y() += double(float(y0) * c);

            setData(record, proxy);
            const bool forced = chooseViews(selection);
            cv::Mat image;
            {
                const std::unique_ptr<QTemporaryDir> folder = tempDirectory();
                calculateBlock(image, QDir(folder->path()), forced, proxy);
            }
            proxy.statusChanged(false, tr("orthophoto_finished"));
            // The projections are rebuilt on demand by a recalculation.
            record->dropPrepared();
            if (image.total() > 0) {
                const QPoint offset((x0 + record->minCorner.x()) * f,
                                    int(rows - (y0 + record->maxCorner.y()) - 2) * f);
                tiles.emplace_back(ImageUtils::cvMatToQImage(image), offset, record, nullptr);
            }
        }
        mData = templateRecord;
        if (tiles.empty())
            return nullptr;
        const QString name = QStringLiteral("%1_cellSize%2_resolution%3")
                                 .arg(dsm.name)
                                 .arg(QString::number(double(c), 'g', 6))
                                 .arg(f);
        return std::make_shared<HolmvarenDOF>(std::move(tiles), orthophotoWorldInfo(options), name);
    } catch (const cv::Exception &) {
        throw memoryError();
    } catch (const std::bad_alloc &) {
        throw memoryError();
    }
}

OrthophotoWorldInfo HolDofCalculation::orthophotoWorldInfo(const std::shared_ptr<HolDofCalculationOptions> &options)
{
    const HolmvarenMeshCloud &dsm = *options->dsm;
    const double c = double(dsm.gridCellSize());
    const double p = c / double(options->resolution);
    const double rows = double(dsm.heightGrid().rows());
    OrthophotoWorldInfo info;
    info.scale = Eigen::Vector2d(p, -p);
    info.skew = Eigen::Vector2d::Zero();
    info.position = Eigen::Vector2d(p / 2.0 + c * std::floor(dsm.origin().x / c + 0.5),
                                    c * std::floor((c * (rows - 1.0) + dsm.origin().y) / c + 0.5) - p / 2.0);
    return info;
}

double HolDofCalculation::nativeGroundResolution(const std::shared_ptr<HolmvarenImageSet> &imageSet)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!imageSet || !imageSet->bundle())
        return nan;
    const Bundle &bundle = *imageSet->bundle();
    // Sum of position / count per view, as the mean is taken.
    std::map<Id, int> counts;
    for (const auto &[id, landmark] : bundle.landmarks) {
        for (const auto &[view, observation] : landmark.observations)
            ++counts[view];
    }
    std::map<Id, Eigen::Vector3d> means;
    for (const auto &[id, landmark] : bundle.landmarks) {
        for (const auto &[view, observation] : landmark.observations) {
            auto [it, inserted] = means.try_emplace(view, Eigen::Vector3d::Zero());
            it->second += landmark.position / double(counts[view]);
        }
    }
    double sum = 0.0;
    int used = 0;
    for (const DofView &view : qualifyingDofViews(*imageSet)) {
        const auto mean = means.find(view.id);
        if (mean == means.end())
            continue;
        const Eigen::Vector3d up = view.pose->rotate(Eigen::Vector3d::UnitZ());
        const Eigen::Vector3d q = (*view.pose)(mean->second);
        double footprint = nan;
        try {
            footprint = view.camera->footprintAtPoint(q, up);
        } catch (const std::logic_error &) {
            continue; // cameras without a footprint (spherical)
        }
        if (!std::isfinite(footprint))
            continue;
        sum += footprint;
        ++used;
    }
    return used > 0 ? sum / used : nan;
}

double HolDofCalculation::effectiveCellSize(const std::shared_ptr<HolmvarenImageSet> &imageSet,
                                            const std::shared_ptr<HolmvarenMeshCloud> &dsm)
{
    const double a = nativeGroundResolution(imageSet);
    if (!std::isfinite(a))
        return a;
    if (!dsm)
        return std::numeric_limits<double>::quiet_NaN();
    const float c = dsm->gridCellSize();
    const double n = std::floor(double(c) / a + 0.5);
    if (n <= 0.0)
        return std::numeric_limits<double>::infinity();
    return double(c / float(n));
}
