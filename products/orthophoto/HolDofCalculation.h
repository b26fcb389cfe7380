#pragma once

#include "model/HolmvarenDOF.h"
#include "model/OrthophotoWorldInfo.h"
#include "products/orthophoto/HolDofCalculationOptions.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QDir>
#include <QMap>
#include <QObject>
#include <QPolygonF>
#include <QRect>
#include <QSet>
#include <QVector>

#include <Eigen/Core>

class BitGrid;
class HolmvarenImageSet;
class HolmvarenMeshCloud;
class QTemporaryDir;

namespace Approximator {
class Main;
class Proxy;
} // namespace Approximator

namespace cv {
class Mat;
}

// The traditional orthophoto over a regular-grid surface: every cell takes
// its pixels from the photograph that sees it best, pieces are warped cell
// by cell, brightness-matched and blended, and the output is cut into blocks
// of at most 16384 pixels a side. One object works on one record (`data`)
// at a time; it runs on the caller's thread and uses OpenMP inside.
// Memory is bounded by the block: a record's projections cover only the
// nodes each photograph sees and are dropped when its tile is made.
class HolDofCalculation : public QObject
{
    Q_OBJECT

public:
    using Id = std::uint64_t;

    // The largest side of a block image in pixels.
    static constexpr int MaxBlockSide = 16384;

    explicit HolDofCalculation(std::shared_ptr<HolmvarenDOF::Data> data);
    ~HolDofCalculation() override;

    // Computes the orthophoto, moved to the application's thread and marked
    // rendered; null when no block produced an image, the surface has no
    // cells or the resolution is below 1. Throws the translated
    // "exception_bad_alloc" for OpenCV and allocation failures and the
    // translated "stopped" after a stop; nothing is kept then.
    static HolmvarenDOF::Ptr calculate(const std::shared_ptr<HolDofCalculationOptions> &options,
                                       Approximator::Proxy &progress);
    // Renders every block of options->blocks with the phase of the same index.
    HolmvarenDOF::Ptr calculateBlocks(const std::shared_ptr<HolDofCalculationOptions> &options,
                                      Approximator::Main &blockPhases, const Eigen::MatrixXi &selection);
    // The blocks of a grid of cellColumns x cellRows cells at f pixels per
    // cell, as node rectangles (inclusive), row by row from the south; empty
    // when there is no cell or f < 1.
    static QVector<QRect> blockRects(int cellColumns, int cellRows, int f);

    // The proposed output pixel size: the surface's cell size divided by the
    // whole number nearest to cell size / ground resolution (single
    // precision); +infinity when that number is 0; NaN or infinity as the
    // ground resolution gives it.
    static double effectiveCellSize(const std::shared_ptr<HolmvarenImageSet> &imageSet,
                                    const std::shared_ptr<HolmvarenMeshCloud> &dsm);
    // The mean ground size of one pixel at the mean tie point of every
    // oriented, enabled view that observes tie points; NaN without such a view.
    static double nativeGroundResolution(const std::shared_ptr<HolmvarenImageSet> &imageSet);
    static OrthophotoWorldInfo orthophotoWorldInfo(const std::shared_ptr<HolDofCalculationOptions> &options);

    // Renders the block of the current record into image (see the .cpp for
    // the steps); true when some photograph produced a piece. Forced: image
    // holds the tile's previous north-up image, only selectedViews are
    // rendered and feather-blended into it with the stored gains. The work
    // folder and its files are removed before returning.
    bool calculateBlock(cv::Mat &image, const QDir &workFolder, bool forced, Approximator::Proxy &progress);
    // A new, uniquely named work folder for one block inside "Kvproject/temp"
    // of the photographs' folder, or inside the system's temporary folder
    // when that folder is not absolute or cannot be written; removed with the object. Throws
    // "Can not create workig directory" when neither can be made.
    std::unique_ptr<QTemporaryDir> tempDirectory() const;

    // Makes record current and prepares it unless it is prepared.
    void setData(const std::shared_ptr<HolmvarenDOF::Data> &record, Approximator::Proxy &progress);
    const std::shared_ptr<HolmvarenDOF::Data> &data() const { return mData; }
    // Projects the nodes into every qualifying photograph whose view can reach the block.
    void prepareMatrices(Approximator::Proxy &progress);
    // Builds projectableCells and empty chosenCells.
    void prepareProjectableCells();
    bool hasProjection(Id view) const;
    bool isProjectable(Id view, int row, int column) const;
    bool isNearChosen(Id view, int row, int column) const;
    // Score of every photograph that can render cell (row, column); lower is better.
    QMap<qint64, double> viewScores(int row, int column) const;
    // Fills chosenCells from selection (forced mode, returns true) or, for an
    // empty selection, from the scores (lowest wins, ties to the lower id).
    bool chooseViews(const Eigen::MatrixXi &selection);
    // The cells a piece must cover: the box of near widened by margin and
    // clamped to the box of projectable; false (outputs 0) when either is empty.
    bool pieceBox(const BitGrid &projectable, const BitGrid &near, int margin, int &minRow, int &maxRow,
                  int &minColumn, int &maxColumn) const;
    // Pixel position of node (row, column) in the view; false where it is not seen.
    bool projectedNode(Id view, int row, int column, float &x, float &y) const;

    // One empty matrix per tile without a record, else one of its cells filled with -1.
    static void initSelectionMatrices(const HolmvarenDOF &orthophoto, QVector<Eigen::MatrixXi> &matrices);
    // The ground area per photograph of the cells inside polygon that it can render, largest first.
    std::vector<std::pair<qint64, double>> viewAreasInPolygon(const HolmvarenDOF &orthophoto,
                                                              const QPolygonF &polygon,
                                                              Approximator::Proxy &progress);
    // viewAreasInPolygon summed over the orthophotos, largest first.
    std::vector<std::pair<qint64, double>> rankViewsInPolygon(const std::vector<HolmvarenDOF::Ptr> &orthophotos,
                                                              const QPolygonF &polygon,
                                                              Approximator::Proxy &progress);
    // Writes viewId into every cell of the matrices whose position lies inside polygon.
    static void assignViewInPolygon(const HolmvarenDOF &orthophoto, QVector<Eigen::MatrixXi> &matrices,
                                    const QPolygonF &polygon, int viewId);
    // The tile rendered again with the assignments of selection; a copy when
    // the tile has no record or selection assigns nothing.
    HolmvarenDOF::Subimage recalculate(const HolmvarenDOF::Subimage &tile, Approximator::Proxy &progress,
                                       const Eigen::MatrixXi &selection);

    // View ids a manual assignment forces into the block.
    QSet<int> selectedViews;

private:
    std::shared_ptr<HolmvarenDOF::Data> mData;
};
