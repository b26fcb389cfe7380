#pragma once

#include <memory>

#include <QRect>
#include <QVector>

class HolmvarenImageSet;
class HolmvarenMeshCloud;

// What a traditional orthophoto is made from; shared by the caller and the calculation.
struct HolDofCalculationOptions
{
    // The surface to project onto.
    std::shared_ptr<HolmvarenMeshCloud> dsm;
    // The photographs with their alignment.
    std::shared_ptr<HolmvarenImageSet> imageSet;
    // Output pixels along one cell side; the pixel size is the cell size / resolution.
    int resolution = 50;
    // Written by the calculation: the blocks as node rectangles (inclusive), from the south.
    QVector<QRect> blocks;
};
