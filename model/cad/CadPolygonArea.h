#pragma once

#include "model/algorithms/earclip/PointProviders.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QPolygonF>
#include <QVector>

#include <array>
#include <optional>
#include <vector>

namespace CadUtils {

namespace EarclipPointEdgeProvider {

// CAD vertices in space, closed into a ring of edges, for the ear-clipping triangulation.
class Geometry3D : public algorithms::earclip::PointEdgeProvider3DInterface<float>
{
public:
    explicit Geometry3D(std::vector<std::array<float, 3>> points);

    std::size_t pointCount() const override { return mPoints.size(); }
    float x(std::size_t i) const override { return mPoints[i][0]; }
    float y(std::size_t i) const override { return mPoints[i][1]; }
    float z(std::size_t i) const override { return mPoints[i][2]; }

private:
    std::vector<std::array<float, 3>> mPoints;
};

// Plan points (zero height), closed into a ring of edges.
class Geometry2D : public algorithms::earclip::PointEdgeProvider3DInterface<float>
{
public:
    explicit Geometry2D(std::vector<std::array<float, 2>> points);

    std::size_t pointCount() const override { return mPoints.size(); }
    float x(std::size_t i) const override { return mPoints[i][0]; }
    float y(std::size_t i) const override { return mPoints[i][1]; }
    float z(std::size_t) const override { return 0.f; }

private:
    std::vector<std::array<float, 2>> mPoints;
};

} // namespace EarclipPointEdgeProvider

// Areas of the polygon a polyline's vertices enclose (always closed, whatever its flag),
// by ear clipping, so concave and non-flat polygons get their true area. No value when the
// polygon cannot be triangulated or the triangles do not cover it completely; never negative.
std::optional<double> polygonArea3D(const QVector<HolmvarenGeometryData::Vertex> &vertices);
std::optional<double> polygonArea2D(const QVector<HolmvarenGeometryData::Vertex> &vertices);
std::optional<double> planPolygonArea(const QPolygonF &polygon);

// The plan polygons (world x/y) of the drawing's closed lines with more than two
// vertices on any of its layers, in stored order.
std::vector<QPolygonF> closedLinePolygonsOfAllLayers(const HolmvarenGeometryData &data);

} // namespace CadUtils
