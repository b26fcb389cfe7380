#pragma once

#include "model/HolmvarenMesh.h"
#include "model/HolmvarenVolume.h"

#include <memory>
#include <vector>

#include <QObject>
#include <QPolygonF>
#include <QString>

namespace Approximator {
class Proxy;
}

// Cut and fill volumes between a surface before and a surface after. A
// missing surface is generated from the other one, which must be a DSM: its
// heights inside the region are interpolated from the heights around it.
// Stateless; results are equal on every run and thread count.
class HolVolumeCalculation : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Region of the volume in world x/y; stored as the selection polygon.
        QPolygonF polygon;
        // True: the selected triangles of both meshes are taken whole and
        // polygon is only recorded.
        bool useSelection = false;
    };

    struct NamedPolygon
    {
        QPolygonF polygon;
        QString name;
    };

    // One volume per overlapping pair of selected regions of the two meshes;
    // rewrites the selection flags of both.
    static std::vector<HolmvarenVolume::Ptr> calculate(std::shared_ptr<HolmvarenMesh> first,
                                                       std::shared_ptr<HolmvarenMesh> second,
                                                       Approximator::Proxy &progress);
    // One volume per polygon, in list order; none for an empty list. Throws
    // std::runtime_error "no defined mesh" when a needed surface cannot be had.
    static std::vector<HolmvarenVolume::Ptr> calculateVolume(std::shared_ptr<HolmvarenMesh> first,
                                                             std::shared_ptr<HolmvarenMesh> second,
                                                             const std::vector<NamedPolygon> &polygons,
                                                             Approximator::Proxy &progress);
    // One volume between the two meshes over options; the meshes are unchanged.
    static HolmvarenVolume::Ptr calculateSingle(const std::shared_ptr<HolmvarenMesh> &before,
                                                const std::shared_ptr<HolmvarenMesh> &after, const Options &options,
                                                Approximator::Proxy &progress);
};
