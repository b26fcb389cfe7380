#pragma once

#include "model/HolmvarenDOF.h"

#include <cstddef>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

// Tile grid of an image of the given size, row-major: no tile wider or higher
// than the smaller of maxTileSize and 16384; widths (heights) differ by at
// most one pixel, the wider first. No tiles for an empty size or a
// maxTileSize of 0.
std::vector<QRect> tileRects(QSize size, std::size_t maxTileSize);

// The blocks of a width x height pixel window for the limit (capped at
// 16384), row by row: the tiling of tileRects. Empty when a size is zero.
std::vector<QRect> splitIntoBlocks(int width, int height, std::size_t limit);

// Appends one blank tile per rectangle (offset = its top-left corner, no data,
// no owner) holding a Container made from a new image of the rectangle's size.
// Container is CompressedRgbaImageContainer, UncompressedImageContainer or
// BlankImageContainer.
template <typename Container>
void makeBlankSubimages(const QRect *first, const QRect *last, std::vector<HolmvarenDOF::Subimage> &out,
                        QImage::Format format);

// A new unnamed orthophoto of the given pixel size cut into blank tiles.
template <typename Container>
HolmvarenDOF::Ptr createBlankOrthophoto(QSize size, std::size_t maxTileSize, const OrthophotoWorldInfo &worldInfo,
                                        QImage::Format format);

// A blank orthophoto covering the world rectangle, its grid aligned to
// multiples of the cell sizes. Container is CompressedRgbaImageContainer or
// UncompressedImageContainer.
template <typename Container>
HolmvarenDOF::Ptr createBlankOrthophotoForExtent(const QPointF &minCorner, const QPointF &maxCorner,
                                                 QImage::Format format, double cellSizeX, double cellSizeY);
