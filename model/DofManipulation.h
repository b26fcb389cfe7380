#pragma once

#include "model/HolmvarenDOF.h"

#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

namespace cv {
class Mat;
template <typename T>
class Point_;
using Point = Point_<int>;
} // namespace cv

namespace Approximator {
class Proxy;
}

// Operations that make new orthophotos from existing ones without changing
// them. New tiles carry no calculation data and are stored compressed; no
// operation holds a whole orthophoto decoded.
namespace DofManipulation {

// The largest tile side the operations make.
constexpr int MaxTileSide = 16384;

// What the merge reads; the cut reads only area (world coordinates: one
// corner, a width and a height, either of which may be negative) and the
// project's cut reads inputs.
struct MergeOptions
{
    // The orthophotos chosen for merging or cutting, in the user's order.
    std::vector<HolmvarenDOF::Ptr> inputs;
    // The canvas the merge paints into (a dofCut with makeBase) and returns.
    HolmvarenDOF::Ptr base;
    // One orthophoto per input on the base's grid and tiling, in input order.
    std::vector<HolmvarenDOF::Ptr> layers;
    QRectF area;
    // One world polygon per layer; an empty one leaves its layer out.
    QVector<QPolygonF> polygons;
    // Feather width in pixels, at least 1.
    int blendWidth = 0;
    // Set when a prepared layer came out without tiles.
    bool cutFailed = false;
};

// A selection polygon drawn on an orthophoto and its measures.
struct SelectionOptions
{
    // The outline; the closing edge is implied.
    QPolygonF polygon;
    // In the square of the polygon's unit; empty when it cannot be triangulated.
    std::optional<double> area;
    // Length of the closed outline.
    double perimeter = 0.0;
};

// Paints every layer into options->base inside its polygon, feathered
// linearly over blendWidth pixels (city-block distance) outside it, tile by
// tile (a feather stops at the base tile's border); later layers win.
// Returns the base, changed in place, after its dofModelChanged. Needs at
// least as many polygons as layers; casts progress into a stepper of
// (base tiles x layer tiles) units and runs no check point.
HolmvarenDOF::Ptr merge(std::shared_ptr<MergeOptions> options, Approximator::Proxy &progress);

// Draws every layer pixel whose alpha is not zero over the base pixel of the
// tile at the same offset, whole; the base takes the new tiles through
// setSubimages.
void paste(HolmvarenDOF::Ptr &base, const HolmvarenDOF::Ptr &layer);

// Blends src (3 or 4 channels of 8 bits; other channel counts change
// nothing) into dst at offset with the weight 1 - d / blendWidth for the
// distance d of mask's distance map, 0 beyond blendWidth and for a saturated
// distance (255); channels truncated toward zero. Throws std::runtime_error
// for images of different types or not of 8-bit depth.
void mergeImages(cv::Mat &dst, const cv::Mat &src, const cv::Mat &mask, int blendWidth, const cv::Point &offset);

// out = the city-block distance of every pixel of the 8-bit one-channel mask
// to its nearest zero pixel, capped at 255 (all 255 without a zero pixel).
void distanceMap(const cv::Mat &mask, cv::Mat &out);

// Fills with 0 the polygon cut to clip, rounded to whole pixels.
void clearPolygon(cv::Mat &mask, QPolygonF polygon, QRectF clip);

// A one-tile copy of dof of size pixels (with keepAspectRatio, dof's extent
// scaled into size) by bicubic remapping; the pixel sizes scale, the origin
// stays. Null for a size no image can have. Needs a tile to learn the pixel
// type.
std::shared_ptr<HolmvarenDOF> resampleToSize(const std::shared_ptr<HolmvarenDOF> &dof, QSize size,
                                             bool keepAspectRatio);

// All tiles of dof composed into one image at their offsets: ARGB32 when dof
// has no tiles or its first tile has alpha, else RGB888; uncovered pixels
// are zero. Null for an empty extent or a canvas that cannot be allocated.
QImage toImage(const std::shared_ptr<HolmvarenDOF> &dof);

// Fills in the area and the closed perimeter of options->polygon.
void measureSelection(std::shared_ptr<SelectionOptions> &options);

// The grid of tiles of side tile over size, row by row from the top: every
// tile is tile x tile pixels except the last column and row, which take
// what is left. Empty for an empty size.
std::vector<QRect> tileGrid(QSize size, int tile = MaxTileSide);

// The pieces extractTiles cuts an image of size into: rows and columns of at
// most maxTileSize pixels, the first (size mod count) one pixel larger, row by
// row from the top. Empty for an empty size or a maxTileSize below 1.
std::vector<QRect> evenTileGrid(QSize size, int maxTileSize);

// The pixels of dof inside options->area, on dof's grid; with makeBase a
// transparent canvas of that area instead. With clipToExtent the area is cut
// to the orthophoto. Named timestampedName(dof, "base" or "cut").
std::shared_ptr<HolmvarenDOF> dofCut(const HolmvarenDOF &dof, std::shared_ptr<MergeOptions> options, bool makeBase,
                                     bool clipToExtent);

// dof resampled (bicubic) onto a north-up grid of size pixels of cellSize
// whose outer top-left corner is corner; pixels outside dof are zero. A cell
// size at least twice dof's resolution cuts and shrinks dof first. Throws
// std::invalid_argument when dof has no tiles.
std::shared_ptr<HolmvarenDOF> extract(const HolmvarenDOF &dof, const QPointF &corner, const QSize &size,
                                      double cellSize);

// dof cut into pieces of at most maxTileSize pixels a side, sizes as even as
// possible (the first rows and columns one pixel larger), each made by
// extract at dof's own resolution; row by row from the top. Empty for an
// orthophoto without pixels. Throws std::invalid_argument for a maxTileSize
// that is not positive.
std::vector<std::shared_ptr<HolmvarenDOF>> extractTiles(const HolmvarenDOF &dof, int maxTileSize);

// "<name>_<kind>_yyyy_MM_dd-hh_mm_ss" with the current local time.
QString timestampedName(const HolmvarenDOF &dof, const QString &kind);

// A copy of dof with cells of about cellSize (the extent rounded up to whole
// cells, the outer top-left corner kept), every tile scaled smoothly.
std::shared_ptr<HolmvarenDOF> dofResize(const HolmvarenDOF &dof, double cellSize);

// Blends the pieces of an orthophoto block (colour files read as 8-bit
// BGR, mask files as 8-bit grey; non-zero marks the piece's pixels) placed
// at their corners, each multiplied by its gain first, into result: BGRA
// over the union of the pieces' rectangles, alpha 255 where any mask is
// set and 0 (all channels) elsewhere. useFeather picks the feather blender
// (sharpness 1 / featherWidth) over the multi-band one. Casts progress into
// a stepper of one unit per piece and throws the translated "stopped"
// before a piece once the run is halted, leaving result unchanged. Without
// pieces nothing happens. Lists shorter than imagePaths throw
// std::out_of_range; unreadable files raise cv::Exception.
void blend(const std::vector<QString> &imagePaths, const std::vector<QString> &maskPaths,
           const std::vector<QPoint> &corners, const std::vector<QSize> &sizes, const std::vector<double> &gains,
           double featherWidth, bool useFeather, cv::Mat &result, Approximator::Proxy &progress);

// Multiplies every channel of image by gain, rounding and saturating to its
// depth; a gain of exactly 1 leaves the image untouched.
void applyGain(cv::Mat &image, double gain);

// One multiplicative gain per piece from the overlaps of the pieces,
// estimated on copies scaled so that an average piece has at most about a
// million pixels. No piece gives no gain and one piece the gain 1, without
// reading anything. Casts progress into a stepper of one unit per mask.
std::vector<double> compensateExposure(const std::vector<QString> &imagePaths, const std::vector<QString> &maskPaths,
                                       const std::vector<QPoint> &corners, const std::vector<QSize> &sizes,
                                       Approximator::Proxy &progress);

// The work scale of compensateExposure for pieces of these sizes:
// min(1, sqrt(1e6 / mean area)), the mean in whole pixels.
double exposureWorkScale(const std::vector<QSize> &sizes);

// Rewrites every image file with its gain applied (applyGain); throws
// std::out_of_range at the first path without a gain, after rewriting the
// ones before it, and std::runtime_error naming a file that cannot be read
// or written.
void applyGainsToFiles(const std::vector<QString> &imagePaths, const std::vector<double> &gains);

} // namespace DofManipulation
