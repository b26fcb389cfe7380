// Rendering of one orthophoto block: warped pieces per photograph, gains, blending.
// TBB before Qt: Qt's emit macro breaks its headers.
#include <tbb/parallel_for.h>

#include "products/orthophoto/HolDofCalculation.h"

#include "camera/ImageUtils.h"
#include "core/Approximator.h"
#include "core/BitGrid.h"
#include "core/PathHelpers.h"
#include "core/ProjectFolders.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenImageSet.h"
#include "products/orthophoto/DofViews.h"

#include <QDebug>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>

#include <omp.h>

namespace {

// Pieces in flight at once share this many bytes, so that threads do not
// multiply the memory of a block.
constexpr double PieceBudgetBytes = 3.0 * 1024 * 1024 * 1024;

const QString TemplateName = QStringLiteral("dof-XXXXXX");

struct Piece
{
    std::uint64_t id = 0;
    int r0 = 0, r1 = -1, k0 = 0, k1 = -1;
    BitGrid near;
};

struct PieceFiles
{
    QString image;
    QString visible;
    QString relevant;
    QPoint corner;
    QSize size;
};

std::vector<int> pngParameters()
{
    return {cv::IMWRITE_PNG_COMPRESSION, 1};
}

void writePng(const QString &path, const cv::Mat &image)
{
    if (!cv::imwrite(toRelativeStdPath(path), image, pngParameters()))
        throw std::runtime_error("Can not write " + path.toStdString());
}

std::uint64_t gainKey(qint64 id)
{
    return static_cast<std::uint64_t>(id);
}

// The f x f square of cell (r, k) in an image whose pixel (0, 0) is cell (r0, k0); clipped to the image.
cv::Rect cellSquare(int r, int k, int r0, int k0, int f, const cv::Mat &image)
{
    return cv::Rect((k - k0) * f, (r - r0) * f, f, f) & cv::Rect(0, 0, image.cols, image.rows);
}

} // namespace

std::unique_ptr<QTemporaryDir> HolDofCalculation::tempDirectory() const
{
    const QString path = mData->imageSet ? projectWorkingBasePath(mData->imageSet->directory()) : QString();
    const QDir base(path);
    if (!path.isEmpty() && makeProjectTempDir(base)) {
        auto folder = projectTemporaryDir(base, TemplateName);
        if (folder->isValid())
            return folder;
    }
    // No absolute photograph folder, or a read-only one: work in the system's temporary folder.
    auto folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(TemplateName));
    if (!folder->isValid())
        throw std::runtime_error("Can not create workig directory");
    return folder;
}

bool HolDofCalculation::calculateBlock(cv::Mat &image, const QDir &workFolder, bool forced,
                                       Approximator::Proxy &progress)
{
    HolmvarenDOF::Data &record = *mData;
    const int f = record.cellResolution;
    const auto phases = progress.cast<Approximator::Main>(forced ? 2 : 3);
    phases->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("DofCalc:Process"), 16.0);
    phases->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("DofCalc:Blending"), 3.0);
    if (!forced)
        phases->setPhase(2, Approximator::Fn::Constant(1.0), QStringLiteral("DofCalc:CompensatingColors"), 1.0);

    cv::Mat keepMask;
    if (forced) {
        cv::flip(image, image, 0);
        keepMask = cv::Mat(image.size(), CV_8UC1, cv::Scalar(255));
    } else {
        image = cv::Mat(0, 0, CV_8UC4);
        record.minCorner = QPoint(INT_MAX, INT_MAX);
        record.maxCorner = QPoint(INT_MIN, INT_MIN);
    }
    const QPoint storedMin = record.minCorner;

    std::vector<DofView> views;
    for (const DofView &view : qualifyingDofViews(*record.imageSet)) {
        if (forced && !selectedViews.contains(int(view.id)))
            continue;
        if (hasProjection(view.id))
            views.push_back(view);
    }
    const int count = int(views.size());
    const auto stepper = phases->proxy(0).cast<Approximator::Stepper>(std::size_t(count));

    // Boxes first, so that the number of pieces in flight fits the budget.
    std::vector<Piece> pieces(views.size());
    const int cellRows = std::max(0, int(record.dsmMatrix.rows()) - 1);
    const int cellColumns = std::max(0, int(record.dsmMatrix.cols()) - 1);
    double largest = 0.0;
#pragma omp parallel for schedule(dynamic, 1) reduction(max : largest)
    for (int t = 0; t < count; ++t) {
        Piece &piece = pieces[std::size_t(t)];
        piece.id = views[std::size_t(t)].id;
        piece.near = BitGrid(cellRows, cellColumns);
        for (int r = 0; r < cellRows; ++r) {
            for (int k = 0; k < cellColumns; ++k) {
                if (isNearChosen(piece.id, r, k))
                    piece.near.set(r, k, true);
            }
        }
        if (!pieceBox(record.projectableCells.at(piece.id), piece.near, 3, piece.r0, piece.r1, piece.k0, piece.k1))
            piece.r1 = piece.r0 - 1;
        const double pixels = double(piece.r1 - piece.r0 + 1) * (piece.k1 - piece.k0 + 1) * f * f;
        largest = std::max(largest, pixels * 6.0);
    }
    const int threads = std::clamp(int(PieceBudgetBytes / std::max(largest, 1.0)), 1, omp_get_max_threads());

    std::vector<PieceFiles> files(views.size());
    std::vector<std::exception_ptr> failures(views.size());
    bool rendered = false;
    Approximator::RunControl &control = progress.runControl();
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (int t = 0; t < count; ++t) {
        control.waitIfPaused();
        if (control.isHalted())
            continue;
        try {
            const Piece &piece = pieces[std::size_t(t)];
#pragma omp critical
            progress.statusChanged(false, QStringLiteral("%1 %2/%3 ...").arg(tr("processing_image")).arg(t + 1).arg(count));
            if (piece.r1 < piece.r0) {
#pragma omp critical
                stepper->step(1);
                continue;
            }
            const QString name = QString::number(piece.id);
            PieceFiles &out = files[std::size_t(t)];
            out.image = workFolder.filePath(name + QStringLiteral("_img.png"));
            out.visible = workFolder.filePath(name + QStringLiteral("_visible.png"));
            out.relevant = workFolder.filePath(name + QStringLiteral("_relevant.png"));
            out.corner = QPoint(piece.k0 * f, piece.r0 * f);
            out.size = QSize((piece.k1 - piece.k0 + 1) * f, (piece.r1 - piece.r0 + 1) * f);
#pragma omp critical
            {
                rendered = true;
                if (!forced) {
                    record.minCorner = QPoint(std::min(record.minCorner.x(), piece.k0),
                                              std::min(record.minCorner.y(), piece.r0));
                    record.maxCorner = QPoint(std::max(record.maxCorner.x(), piece.k1),
                                              std::max(record.maxCorner.y(), piece.r1));
                }
            }

            const QString path = record.imageSet->imagePath(piece.id);
            const QImage photograph = QImage(path).convertToFormat(QImage::Format_ARGB32);
            if (photograph.isNull())
                throw std::runtime_error("Can not read image " + path.toStdString());
            const cv::Mat source = QImageToCvMat(photograph, false);

            cv::Mat pixels(out.size.height(), out.size.width(), CV_8UC4, cv::Scalar::all(0));
            cv::Mat visible(pixels.size(), CV_8UC1, cv::Scalar(0));
            cv::Mat relevant(pixels.size(), CV_8UC1, cv::Scalar(0));
            const BitGrid &chosen = record.chosenCells.at(piece.id);
            const cv::Point2f destination[4] = {{-0.5f, -0.5f},
                                                {-0.5f, float(f) - 0.5f},
                                                {float(f) - 0.5f, -0.5f},
                                                {float(f) - 0.5f, float(f) - 0.5f}};
            // Rows of cells in parallel: every cell writes only its own square.
            tbb::parallel_for(piece.r0, piece.r1 + 1, [&](int r) {
                for (int k = piece.k0; k <= piece.k1; ++k) {
                    if (!isProjectable(piece.id, r, k))
                        continue;
                    if (forced && chosen.test(r, k)) {
                        // Cells chosen for one photograph only: writes never overlap.
                        const cv::Rect square = cellSquare(r, k, storedMin.y(), storedMin.x(), f, keepMask);
                        if (!square.empty())
                            keepMask(square).setTo(0);
                    }
                    // Whole-number pixel centres in the photographs, as in the block.
                    cv::Point2f quad[4];
                    const int nodes[4][2] = {{r, k}, {r + 1, k}, {r, k + 1}, {r + 1, k + 1}};
                    for (int n = 0; n < 4; ++n)
                        projectedNode(piece.id, nodes[n][0], nodes[n][1], quad[n].x, quad[n].y);
                    const cv::Mat h = cv::getPerspectiveTransform(quad, destination);
                    const cv::Rect square = cellSquare(r, k, piece.r0, piece.k0, f, pixels);
                    cv::Mat target = pixels(square);
                    cv::warpPerspective(source, target, h, cv::Size(f, f), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                    visible(square).setTo(255);
                    if (piece.near.test(r, k))
                        relevant(square).setTo(255);
                }
            });
            writePng(out.image, pixels);
            writePng(out.relevant, relevant);
            writePng(out.visible, visible);
#pragma omp critical
            stepper->step(1);
        } catch (...) {
            failures[std::size_t(t)] = std::current_exception();
        }
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    progress.checkPoint();

    if (!rendered) {
        cv::flip(image, image, 0);
        return false;
    }

    QMap<qint64, PieceFiles> byId;
    for (std::size_t t = 0; t < views.size(); ++t) {
        if (!files[t].image.isEmpty())
            byId.insert(qint64(views[t].id), files[t]);
    }
    if (forced) {
        PieceFiles previous;
        previous.image = workFolder.filePath(QStringLiteral("dof_img.png"));
        previous.visible = workFolder.filePath(QStringLiteral("dof_visible.png"));
        previous.relevant = workFolder.filePath(QStringLiteral("dof_relevant.png"));
        previous.corner = QPoint(f * storedMin.x(), f * storedMin.y());
        previous.size = QSize(image.cols, image.rows);
        writePng(previous.image, image);
        writePng(previous.visible, cv::Mat(image.size(), CV_8UC1, cv::Scalar(255)));
        progress.checkPoint();
        // The kept area reaches one cell into the replaced one, for the feather.
        cv::Mat relevant;
        cv::dilate(keepMask, relevant, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * f + 1, 2 * f + 1),
                                                                 cv::Point(f, f)));
        cv::Mat alpha;
        cv::extractChannel(image, alpha, 3);
        relevant.setTo(0, alpha == 0);
        writePng(previous.relevant, relevant);
        byId.insert(-1, previous);
    } else {
        progress.checkPoint();
    }

    std::vector<QString> imagePaths, visiblePaths, relevantPaths;
    std::vector<QPoint> corners;
    std::vector<QSize> sizes;
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        imagePaths.push_back(it->image);
        visiblePaths.push_back(it->visible);
        relevantPaths.push_back(it->relevant);
        corners.push_back(it->corner);
        sizes.push_back(it->size);
    }
    if (!forced) {
        progress.statusChanged(false, tr("compensating_colors"));
        const std::vector<double> gains =
            DofManipulation::compensateExposure(imagePaths, visiblePaths, corners, sizes, phases->proxy(2));
        record.gains.clear();
        int n = 0;
        for (auto it = byId.cbegin(); it != byId.cend(); ++it, ++n)
            record.gains[gainKey(it.key())] = gains.at(std::size_t(n));
        record.gains[gainKey(-1)] = 1.0;
    }
    std::vector<double> gainList;
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const auto gain = record.gains.find(gainKey(it.key()));
        gainList.push_back(gain == record.gains.end() ? 1.0 : gain->second);
    }
    DofManipulation::blend(imagePaths, relevantPaths, corners, sizes, gainList, double(f), forced, image,
                           phases->proxy(1));
    cv::flip(image, image, 0);

    if (!QDir(workFolder).removeRecursively())
        qWarning() << "Can not remove temp dir" << workFolder.path();
    return true;
}
