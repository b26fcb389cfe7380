#pragma once

#include "crs/CsHandler.h"

#include <QXmlStreamWriter>

#include <map>
#include <optional>
#include <set>

#include <Eigen/Core>

class FormatProgress;
class HolmvarenGeometryData;
class HolmvarenMesh;
class HolmvarenVolume;
class QIODevice;

namespace Approximator {
class Proxy;
}

// Writes one LandXML 2.0 document to an open device: writeHeader, one of
// writeMeshSurfaces, writeVolume or writeGeometryData, then writeFooter.
// Coordinates are written northing, easting, height, all three divided by
// the declared unit's factor (metres when LandXML has no unit of the
// handler's factor). A stop of the progress leaves as the check point's exception.
class LandXMLWriter
{
public:
    LandXMLWriter(QIODevice *device, const CsHandler::Unit &unit);

    void writeHeader();
    void writeMeshSurfaces(const HolmvarenMesh &mesh, Approximator::Proxy *proxy);
    void writeVolume(const HolmvarenVolume &volume, Approximator::Proxy *proxy);
    // Only the layers of filter (every layer when absent).
    void writeGeometryData(const HolmvarenGeometryData &data, const std::optional<std::set<int>> &filter,
                           Approximator::Proxy *proxy);
    void writeFooter();

    // "northing easting height" of a local position.
    QString pointText(float x, float y, float z) const;

    bool hasError() const { return mXml.hasError(); }

private:
    void writeSurface(const HolmvarenMesh &mesh, FormatProgress &progress);
    void writeMaterialTable(const HolmvarenGeometryData &data, const std::optional<std::set<int>> &filter,
                            std::map<int, int> &points, std::map<int, int> &lines, std::map<int, int> &measurements);
    void writeCgPoints(const HolmvarenGeometryData &data, const std::optional<std::set<int>> &filter,
                       const std::map<int, int> &points, FormatProgress &progress);
    template <typename Polyline>
    void writePlanFeatures(const QVector<Polyline> &polylines, const std::optional<std::set<int>> &filter,
                           const std::map<int, int> &materials, FormatProgress &progress);

    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
    QString mSystem;
    QString mLinearUnit;
    double mFactor = 1.0;
    QXmlStreamWriter mXml;
};
