#pragma once

#include "core/Approximator.h"
#include "model/DofManipulation.h"
#include "model/HolDsmCalculation.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenDOF.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

#include <sys/resource.h>

// What the stand-alone benchmark runs share.

// The process's peak resident memory so far, in MB.
inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// An RGB colour pattern for the pixels of rect of a synthetic orthophoto;
// busy enough that JPEG compression does real work.
inline QImage orthophotoPattern(const QRect &rect)
{
    QImage image(rect.size(), QImage::Format_RGB888);
    for (int y = 0; y < rect.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < rect.width(); ++x) {
            const int gx = rect.x() + x, gy = rect.y() + y;
            line[3 * x] = uchar((gx / 7) ^ (gy / 5));
            line[3 * x + 1] = uchar(gx + gy);
            line[3 * x + 2] = uchar((gx * gy) >> 8);
        }
    }
    return image;
}

// A w x h orthophoto of 5 cm pixels whose top-left pixel centre is at
// (500000.025, 5000999.975), in 16384-pixel tiles stored compressed. Builds
// one tile at a time, so it never holds more than one decoded tile.
inline HolmvarenDOF::Ptr syntheticOrthophoto(const QSize &size)
{
    std::vector<HolmvarenDOF::Subimage> tiles;
    for (const QRect &rect : DofManipulation::tileGrid(size))
        tiles.emplace_back(orthophotoPattern(rect), rect.topLeft(), nullptr, nullptr);
    OrthophotoWorldInfo info;
    info.scale = {0.05, -0.05};
    info.position = {500000.025, 5000999.975};
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, QStringLiteral("bench"));
}

// The DSM of cloud with cells of cellSize over the cloud's whole extent.
inline HolmvarenMeshCloud::Ptr dsmFromCloud(const HolmvarenPointCloud::Ptr &cloud, float cellSize)
{
    auto options = std::make_shared<HolDsmCalculation::Options>();
    options->cellSize = cellSize;
    options->cloud = cloud;
    HolDsmCalculation calculation(options);
    calculation.computeBounds();
    calculation.alignBoundsToGrid();
    Approximator::Run run;
    return calculation.calculate(run.root());
}
