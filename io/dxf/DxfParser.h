#pragma once

#include "io/dxf/DxfLinearParser.h"

#include <QVector>

#include <functional>
#include <limits>
#include <vector>

namespace Dxf {

struct RgbColor
{
    bool set = false;
    quint8 red = 0, green = 0, blue = 0;
};

struct LayerRecord
{
    QString name;
    bool visible = true;
    bool locked = false;
    double lineWeight = std::numeric_limits<double>::quiet_NaN();
    RgbColor color;
};

struct CircleRecord
{
    QString layer;
    double x = 0, y = 0, z = 0;
    double radius = 0;
    double extrusionX = 0, extrusionY = 0, extrusionZ = 1;
    double lineWeight = std::numeric_limits<double>::quiet_NaN();
    RgbColor color;
};

struct ArcRecord : CircleRecord
{
    double startAngle = 0;
    double endAngle = 360;
};

struct LineRecord
{
    QString layer;
    double x1 = 0, y1 = 0, z1 = 0;
    double x2 = 0, y2 = 0, z2 = 0;
    double lineWeight = std::numeric_limits<double>::quiet_NaN();
    RgbColor color;
};

struct TextRecord
{
    QString text;
    QString layer;
    double x = 0, y = 0, z = 0;
    double alignX = std::numeric_limits<double>::quiet_NaN();
    double alignY = std::numeric_limits<double>::quiet_NaN();
    double alignZ = std::numeric_limits<double>::quiet_NaN();
    double height = 1;
    double lineWeight = std::numeric_limits<double>::quiet_NaN();
    RgbColor color;
    double rotation = 0;
};

struct PointRecord
{
    QString name;
    QString layer;
    QString description;
    double x = 0, y = 0, z = 0;
    RgbColor color;
};

struct VertexRecord
{
    double x = 0, y = 0, z = 0;
    RgbColor color;
};

struct PolylineRecord
{
    QString layer;
    double elevation = 0;
    double lineWeight = std::numeric_limits<double>::quiet_NaN();
    RgbColor color;
    bool closed = false;
    QVector<VertexRecord> vertices;
};

struct LwVertex
{
    double x = 0, y = 0, z = 0;
};

struct LwPolylineRecord
{
    QString layer;
    double elevation = 0;
    double lineWeight = std::numeric_limits<double>::quiet_NaN();
    RgbColor color;
    bool closed = false;
    QVector<LwVertex> vertices;
};

// Walks a drawing's sections with a stack of state functions and collects
// the layer table and the entities the geometry data uses. Used once:
// construct, parse, read the lists.
class Parser : public LinearParser
{
public:
    explicit Parser(QString *text) : LinearParser(text) {}
    explicit Parser(QIODevice *device) : LinearParser(device) {}

    // True when the input was read up to its top-level "EOF". A stop request
    // ends it by the check point's exception.
    bool parse(Approximator::Proxy *progress);

    QVector<LayerRecord> layers;
    QVector<CircleRecord> circles;
    QVector<ArcRecord> arcs;
    QVector<LineRecord> lines;
    QVector<TextRecord> texts;
    QVector<PointRecord> points;
    QVector<PolylineRecord> polylines;
    QVector<LwPolylineRecord> lwPolylines;

protected:
    bool processRecord(const Record &record) override;

private:
    using State = std::function<bool(const Record &)>;
    std::vector<State> states;

    void push(bool (Parser::*state)(const Record &));
    bool popAt(std::size_t depth);

    bool sfFile(const Record &record);
    bool sfSectTables(const Record &record);
    bool sfSectEnts(const Record &record);
    bool sfSectSkip(const Record &record);
    bool sfTabSkip(const Record &record);
    bool sfTabLayer(const Record &record);
    bool sfEntPolyline(const Record &record);

    bool readLayer(const Record &record);
    bool readCircle(const Record &record);
    bool readArc(const Record &record);
    bool readLine(const Record &record);
    bool readText(const Record &record);
    bool readPoint(const Record &record);
    bool readPolyline(const Record &record);
    bool readVertex(const Record &record);
    bool readLwPolyline(const Record &record);
};

// The line weight of a 370 value (hundredths of a millimetre) in steps of
// 0.211 mm; NaN for the negative by-layer/by-block/default values.
double lineWeightOf(int hundredths);

} // namespace Dxf
