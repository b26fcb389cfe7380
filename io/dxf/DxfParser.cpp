#include "io/dxf/DxfParser.h"

#include "io/dxf/DxfKeywords.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Dxf {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int keywordOfRecord(const Record &record)
{
    const QVariant v = firstValue(record, 0);
    return v.isValid() ? v.toInt() : -1;
}

double real(const Record &record, int code, double absent)
{
    const QVariant v = firstValue(record, code);
    return v.isValid() ? v.toDouble() : absent;
}

QString text(const Record &record, int code)
{
    return firstValue(record, code).toString();
}

RgbColor fromPalette(int index)
{
    const Rgb &p = palette()[static_cast<std::size_t>(index)];
    return RgbColor{true, p.red, p.green, p.blue};
}

bool colorFrom420(const Record &record, RgbColor &color)
{
    const QVariant true420 = firstValue(record, 420);
    if (!true420.isValid() || true420.toInt() < 0)
        return false;
    const int v = true420.toInt();
    color = RgbColor{true, quint8((v >> 16) & 0xff), quint8((v >> 8) & 0xff), quint8(v & 0xff)};
    return true;
}

RgbColor entityColor(const Record &record)
{
    RgbColor color;
    if (colorFrom420(record, color))
        return color;
    const QVariant index = firstValue(record, 62);
    if (index.isValid()) {
        const int unsignedIndex = static_cast<quint16>(index.toInt());
        if (unsignedIndex <= 255)
            return fromPalette(unsignedIndex);
    }
    return color;
}

double lineWeight(const Record &record)
{
    const QVariant v = firstValue(record, 370);
    return v.isValid() ? lineWeightOf(v.toInt()) : kNaN;
}

bool flag(const Record &record, int bit)
{
    return (firstValue(record, 70).toInt() & bit) != 0;
}

} // namespace

double lineWeightOf(int hundredths)
{
    const auto v = static_cast<qint16>(hundredths);
    if (v < 0)
        return kNaN;
    return v / 100.0 * 4.739336492890995;
}

bool Parser::parse(Approximator::Proxy *progress)
{
    push(&Parser::sfFile);
    return read(progress) && states.empty();
}

bool Parser::processRecord(const Record &record)
{
    if (states.empty())
        return false;
    // The state may push or pop: call a copy.
    const State state = states.back();
    return state(record);
}

void Parser::push(bool (Parser::*state)(const Record &))
{
    states.push_back([this, state](const Record &record) { return (this->*state)(record); });
}

bool Parser::popAt(std::size_t depth)
{
    if (states.size() != depth)
        return false;
    states.pop_back();
    return true;
}

bool Parser::sfFile(const Record &record)
{
    switch (keywordOfRecord(record)) {
    case KwSection: {
        const QVariant name = firstValue(record, 2);
        if (!name.isValid())
            return false;
        const QString section = name.toString();
        if (section == QLatin1String("TABLES"))
            push(&Parser::sfSectTables);
        else if (section == QLatin1String("ENTITIES"))
            push(&Parser::sfSectEnts);
        else
            push(&Parser::sfSectSkip);
        return true;
    }
    case KwEof:
        return popAt(1);
    default:
        return false;
    }
}

bool Parser::sfSectSkip(const Record &record)
{
    if (keywordOfRecord(record) == KwEndSec)
        return popAt(2);
    return true;
}

bool Parser::sfSectTables(const Record &record)
{
    switch (keywordOfRecord(record)) {
    case KwEndSec:
        return popAt(2);
    case KwTable: {
        const QVariant name = firstValue(record, 2);
        if (!name.isValid())
            return false;
        if (name.toString() == QLatin1String("LAYER"))
            push(&Parser::sfTabLayer);
        else
            push(&Parser::sfTabSkip);
        return true;
    }
    default:
        return false;
    }
}

bool Parser::sfTabSkip(const Record &record)
{
    if (keywordOfRecord(record) == KwEndTab)
        return popAt(3);
    return true;
}

bool Parser::sfTabLayer(const Record &record)
{
    switch (keywordOfRecord(record)) {
    case KwEndTab:
        return popAt(3);
    case KwLayer:
        return readLayer(record);
    default:
        return false;
    }
}

bool Parser::sfSectEnts(const Record &record)
{
    switch (keywordOfRecord(record)) {
    case KwEndSec:
        return popAt(2);
    case KwCircle:
        return readCircle(record);
    case KwArc:
        return readArc(record);
    case KwLine:
        return readLine(record);
    case KwText:
        return readText(record);
    case KwPoint:
        return readPoint(record);
    case KwPolyline:
        push(&Parser::sfEntPolyline);
        return readPolyline(record);
    case KwLwPolyline:
        return readLwPolyline(record);
    default:
        return true;
    }
}

bool Parser::sfEntPolyline(const Record &record)
{
    switch (keywordOfRecord(record)) {
    case KwSeqEnd:
        return popAt(3);
    case KwVertex:
        return readVertex(record);
    default:
        return true;
    }
}

bool Parser::readLayer(const Record &record)
{
    LayerRecord layer;
    layer.name = text(record, 2);
    layer.locked = flag(record, 4);
    layer.lineWeight = lineWeight(record);
    const QVariant index = firstValue(record, 62);
    if (index.isValid())
        layer.visible = static_cast<qint16>(index.toInt()) >= 0;
    if (!colorFrom420(record, layer.color) && index.isValid()) {
        // A switched-off layer keeps its colour; numbers beyond the palette
        // leave the colour unset.
        const int magnitude = std::abs(static_cast<int>(static_cast<qint16>(index.toInt())));
        if (magnitude <= 255)
            layer.color = fromPalette(magnitude);
    }
    layers.append(layer);
    return true;
}

bool Parser::readCircle(const Record &record)
{
    CircleRecord circle;
    circle.layer = text(record, 8);
    circle.x = real(record, 10, 0);
    circle.y = real(record, 20, 0);
    circle.z = real(record, 30, 0);
    circle.radius = real(record, 40, 0);
    circle.extrusionX = real(record, 210, 0);
    circle.extrusionY = real(record, 220, 0);
    circle.extrusionZ = real(record, 230, 1);
    circle.lineWeight = lineWeight(record);
    circle.color = entityColor(record);
    circles.append(circle);
    return true;
}

bool Parser::readArc(const Record &record)
{
    readCircle(record);
    ArcRecord arc;
    static_cast<CircleRecord &>(arc) = circles.takeLast();
    arc.startAngle = real(record, 50, 0);
    arc.endAngle = real(record, 51, 360);
    arcs.append(arc);
    return true;
}

bool Parser::readLine(const Record &record)
{
    LineRecord line;
    line.layer = text(record, 8);
    line.x1 = real(record, 10, 0);
    line.y1 = real(record, 20, 0);
    line.z1 = real(record, 30, 0);
    line.x2 = real(record, 11, 0);
    line.y2 = real(record, 21, 0);
    line.z2 = real(record, 31, 0);
    line.lineWeight = lineWeight(record);
    line.color = entityColor(record);
    lines.append(line);
    return true;
}

bool Parser::readText(const Record &record)
{
    TextRecord t;
    t.text = text(record, 1);
    t.layer = text(record, 8);
    t.x = real(record, 10, 0);
    t.y = real(record, 20, 0);
    t.z = real(record, 30, 0);
    t.alignX = real(record, 11, kNaN);
    t.alignY = real(record, 21, kNaN);
    t.alignZ = real(record, 31, kNaN);
    t.height = real(record, 40, 1);
    t.lineWeight = lineWeight(record);
    t.color = entityColor(record);
    t.rotation = real(record, 50, 0);
    texts.append(t);
    return true;
}

bool Parser::readPoint(const Record &record)
{
    PointRecord p;
    p.name = text(record, 1);
    p.layer = text(record, 8);
    p.x = real(record, 10, 0);
    p.y = real(record, 20, 0);
    p.z = real(record, 30, 0);
    p.color = entityColor(record);
    points.append(p);
    return true;
}

bool Parser::readPolyline(const Record &record)
{
    PolylineRecord p;
    p.layer = text(record, 8);
    p.elevation = real(record, 30, 0);
    p.lineWeight = lineWeight(record);
    p.color = entityColor(record);
    p.closed = flag(record, 1);
    polylines.append(p);
    return true;
}

bool Parser::readVertex(const Record &record)
{
    if (polylines.isEmpty())
        return true;
    VertexRecord v;
    v.x = real(record, 10, 0);
    v.y = real(record, 20, 0);
    v.z = real(record, 30, 0);
    v.color = entityColor(record);
    polylines.last().vertices.append(v);
    return true;
}

bool Parser::readLwPolyline(const Record &record)
{
    LwPolylineRecord p;
    p.layer = text(record, 8);
    p.elevation = real(record, 38, 0);
    p.lineWeight = lineWeight(record);
    p.color = entityColor(record);
    p.closed = flag(record, 1);
    const QVector<QVariant> xs = allValues(record, 10);
    const QVector<QVariant> ys = allValues(record, 20);
    const int n = std::min(xs.size(), ys.size());
    p.vertices.reserve(n);
    for (int i = 0; i < n; ++i)
        p.vertices.append(LwVertex{xs[i].toDouble(), ys[i].toDouble(), 0.0});
    lwPolylines.append(p);
    return true;
}

} // namespace Dxf
