#pragma once

#include "crs/CsHandler.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QMap>
#include <QRgb>
#include <QXmlStreamReader>

#include <map>

#include <Eigen/Core>

class HolmvarenMesh;
class QIODevice;

// Reads one LandXML document from an open, seekable device: TIN surfaces
// into a mesh, or materials, survey points and plan-feature lines into CAD
// data. Coordinates are read northing, easting, height; when the document
// declares a linear unit ("Units"), that unit converts all three, otherwise
// the handler's axis units do. A malformed document throws std::runtime_error
// "LandXML parse error - <Qt's text>"; what was read before stays.
class LandXMLReader
{
public:
    struct Material
    {
        bool hasLayer = false;
        int layerId = 0;
        QRgb color = 0xff000000u;
    };

    LandXMLReader(QIODevice *device, const CsHandler &handler);

    // Appends the points and visible faces of every "Surface" to mesh (new
    // and empty); names it after the surfaces (" + " between) and sets its origin.
    void readMesh(HolmvarenMesh &mesh);
    // Adds layers, points and lines to data.
    void readGeometryData(HolmvarenGeometryData &data);

private:
    // Point id -> 1-based vertex number, for one "Surface".
    using IdMap = std::map<quint64, quint64>;

    void rewind();
    void readUnits();
    void throwOnError();
    bool readPnts(HolmvarenMesh &mesh, IdMap &ids);
    bool readFaces(HolmvarenMesh &mesh, const IdMap &ids);
    int readMaterials(HolmvarenGeometryData &data);
    void readCgPoints(HolmvarenGeometryData &data, int defaultLayer);
    void readPlanFeatures(HolmvarenGeometryData &data, int defaultLayer);
    void readCoordGeom(HolmvarenGeometryData &data, QRgb colour, int defaultLayer, int material);
    // The position of (easting, northing, height) relative to the reader origin,
    // which the first position read sets.
    QVector3D toLocal(double easting, double northing, double height);

    QIODevice *mDevice;
    CsHandler mHandler;
    // Metres per declared unit; 0 when the document declares none.
    double mDeclaredFactor = 0.0;
    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
    QXmlStreamReader mXml;
    std::map<int, Material> mMaterials;
};

// The id of the first layer (ascending ids) named exactly as layer; when
// there is none, a copy of layer under the largest id + 1.
int findOrAddLayerByName(const HolmvarenGeometryData::Layer &layer, QMap<int, HolmvarenGeometryData::Layer> &layers);
