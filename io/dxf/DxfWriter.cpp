#include "io/dxf/DxfWriter.h"

#include "io/formats/NumberText.h"

#include <QIODevice>

#include <array>
#include <cmath>

namespace {

constexpr const char *kMaxHandle = "7fffffff";

} // namespace

int dxfLineWeight(float weight)
{
    static constexpr std::array<int, 24> standard = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                                     53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    int r;
    if (weight > 10.0f)
        r = 210;
    else if (weight < 0.0f)
        r = 0;
    else
        r = static_cast<int>(weight / 4.7393365f * 100.0f);
    int previous = 0;
    for (int v : standard) {
        if (v > r)
            return (r - previous < v - r) ? previous : v;
        previous = v;
    }
    return 211;
}

DxfWriter::DxfWriter(QIODevice *device) : mDevice(device) {}

DxfWriter::DxfWriter(QString *text) : mText(text) {}

DxfWriter::~DxfWriter()
{
    finish();
    flush(true);
}

void DxfWriter::flush(bool force)
{
    if (!force && mBuffer.size() < (1 << 20))
        return;
    if (mBuffer.isEmpty())
        return;
    if (mDevice) {
        if (mDevice->write(mBuffer) != mBuffer.size())
            mFailed = true;
    } else if (mText) {
        mText->append(QString::fromLatin1(mBuffer));
    }
    mBuffer.clear();
}

void DxfWriter::code(int groupCode)
{
    flush(false);
    numbertext::appendInteger(mBuffer, groupCode);
    mBuffer.append('\n');
}

void DxfWriter::writeKeyword(int groupCode, const char *value)
{
    code(groupCode);
    mBuffer.append(value);
    mBuffer.append('\n');
}

void DxfWriter::writeInteger(int groupCode, long long value)
{
    code(groupCode);
    numbertext::appendInteger(mBuffer, value);
    mBuffer.append('\n');
}

void DxfWriter::writeReal(int groupCode, double value)
{
    code(groupCode);
    numbertext::appendFixed(mBuffer, value == 0.0 ? 0.0 : value, 9); // no "-0.000000000"
    mBuffer.append('\n');
}

void DxfWriter::writeString(int groupCode, const QString &text)
{
    code(groupCode);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == 0)
            break;
        if (u < 128) {
            mBuffer.append(static_cast<char>(u));
        } else {
            static const char digits[] = "0123456789abcdef";
            const char escape[] = {'\\', 'U', '+', digits[(u >> 12) & 15], digits[(u >> 8) & 15], digits[(u >> 4) & 15],
                                   digits[u & 15]};
            mBuffer.append(escape, sizeof(escape));
        }
    }
    mBuffer.append('\n');
}

QString DxfWriter::nextHandle()
{
    return QString::number(++mHandles, 16);
}

void DxfWriter::writeHandle()
{
    writeHandle(nextHandle());
}

void DxfWriter::writeHandle(const QString &handle)
{
    writeString(5, handle);
}

void DxfWriter::writeCoordinates(int groupCode, const Point &p)
{
    writeReal(groupCode, p.x());
    writeReal(groupCode + 10, p.y());
    writeReal(groupCode + 20, p.z());
}

void DxfWriter::writeIntegerPair(int code1, long long v1, int code2, long long v2)
{
    writeInteger(code1, v1);
    writeInteger(code2, v2);
}

void DxfWriter::writeRealPair(int code1, double v1, int code2, double v2)
{
    writeReal(code1, v1);
    writeReal(code2, v2);
}

void DxfWriter::writeColor(Color color)
{
    if (color)
        writeInteger(420, *color & 0xFFFFFFu);
}

void DxfWriter::writeWeight(Weight weight)
{
    writeInteger(370, weight ? dxfLineWeight(*weight) : -1);
}

void DxfWriter::emptyTable(const char *name, bool dimStyle)
{
    writeKeyword(0, "TABLE");
    writeKeyword(2, name);
    writeHandle();
    writeKeyword(100, "AcDbSymbolTable");
    if (dimStyle)
        writeKeyword(100, "AcDbDimStyleTable");
    writeInteger(70, 0);
    writeKeyword(0, "ENDTAB");
}

void DxfWriter::writeLayerRecord(const Layer &layer)
{
    writeKeyword(0, "LAYER");
    writeHandle();
    writeKeyword(100, "AcDbSymbolTableRecord");
    writeKeyword(100, "AcDbLayerTableRecord");
    writeString(2, layer.name);
    writeInteger(70, (layer.referenced ? 64 : 0) + (layer.locked ? 4 : 0));
    if (layer.trueColor) {
        if (!layer.visible)
            writeInteger(62, -1);
        writeInteger(420, *layer.trueColor & 0xFFFFFFu);
    } else if (layer.colorIndex) {
        writeInteger(62, layer.visible ? int(*layer.colorIndex) : -int(*layer.colorIndex));
    }
    writeWeight(layer.lineWeight);
    writeKeyword(6, "Continuous");
    writeKeyword(390, kMaxHandle);
}

void DxfWriter::writeHeader(const std::vector<Layer> &layers)
{
    if (mHeaderWritten)
        return;
    mHeaderWritten = true;
    mHandles = 0;
    writeKeyword(0, "SECTION");
    writeKeyword(2, "HEADER");
    writeKeyword(9, "$ACADVER");
    writeKeyword(1, "AC1015");
    writeKeyword(9, "$HANDSEED");
    writeKeyword(5, kMaxHandle);
    writeKeyword(9, "$INSBASE");
    writeCoordinates(10, Point::Zero());
    writeKeyword(0, "ENDSEC");
    writeKeyword(0, "SECTION");
    writeKeyword(2, "TABLES");

    writeKeyword(0, "TABLE");
    writeKeyword(2, "APPID");
    writeHandle();
    writeKeyword(100, "AcDbSymbolTable");
    writeKeyword(0, "APPID");
    writeHandle();
    writeKeyword(100, "AcDbSymbolTableRecord");
    writeKeyword(100, "AcDbRegAppTableRecord");
    writeKeyword(2, "ACAD");
    writeInteger(70, 0);
    writeKeyword(0, "ENDTAB");

    writeKeyword(0, "TABLE");
    writeKeyword(2, "LTYPE");
    writeHandle();
    writeKeyword(100, "AcDbSymbolTable");
    writeInteger(70, 3);
    const struct
    {
        const char *name, *description;
        int elements;
        double length;
    } ltypes[] = {{"ByBlock", "", 0, 0.0},
                  {"ByLayer", "", 0, 0.0},
                  {"DASHDOTX2", "Dash dot (2x) ____  .  ____  .  ____  .  ___", 4, 2.0}};
    for (const auto &lt : ltypes) {
        writeKeyword(0, "LTYPE");
        writeHandle();
        writeKeyword(100, "AcDbSymbolTableRecord");
        writeKeyword(100, "AcDbLinetypeTableRecord");
        writeKeyword(2, lt.name);
        writeInteger(70, 0);
        writeKeyword(3, lt.description);
        writeInteger(72, 65);
        writeInteger(73, lt.elements);
        writeReal(40, lt.length);
        if (lt.elements == 4) {
            for (double dash : {1.0, -0.5, 0.0, -0.5}) {
                writeReal(49, dash);
                writeInteger(74, 0);
            }
        }
    }
    writeKeyword(0, "ENDTAB");

    writeKeyword(0, "TABLE");
    writeKeyword(2, "LAYER");
    writeHandle();
    writeKeyword(100, "AcDbSymbolTable");
    writeInteger(70, static_cast<long long>(layers.size()) + 1);
    bool hasZero = false;
    for (const Layer &layer : layers) {
        if (layer.name.isEmpty())
            continue;
        hasZero = hasZero || layer.name == QLatin1String("0");
        writeLayerRecord(layer);
    }
    if (!hasZero) {
        writeKeyword(0, "LAYER");
        writeHandle();
        writeKeyword(100, "AcDbSymbolTableRecord");
        writeKeyword(100, "AcDbLayerTableRecord");
        writeKeyword(2, "0");
        writeInteger(70, 0);
        writeKeyword(6, "Continuous");
        writeKeyword(390, kMaxHandle);
    }
    writeKeyword(0, "ENDTAB");
    emptyTable("VIEW");
    emptyTable("UCS");

    writeKeyword(0, "TABLE");
    writeKeyword(2, "BLOCK_RECORD");
    writeHandle();
    writeKeyword(100, "AcDbSymbolTable");
    writeInteger(70, 2);
    for (const char *block : {"*Model_Space", "*Paper_Space"}) {
        writeKeyword(0, "BLOCK_RECORD");
        writeHandle();
        writeKeyword(100, "AcDbSymbolTableRecord");
        writeKeyword(100, "AcDbBlockTableRecord");
        writeKeyword(2, block);
    }
    writeKeyword(0, "ENDTAB");
    emptyTable("VPORT");
    emptyTable("DIMSTYLE", true);
    emptyTable("STYLE");
    writeKeyword(0, "ENDSEC");

    writeKeyword(0, "SECTION");
    writeKeyword(2, "BLOCKS");
    for (const char *block : {"*Model_Space", "*Paper_Space"}) {
        const bool paper = block[1] == 'P';
        writeKeyword(0, "BLOCK");
        writeHandle();
        writeKeyword(100, "AcDbEntity");
        if (paper)
            writeInteger(67, 1);
        writeKeyword(8, "0");
        writeKeyword(100, "AcDbBlockBegin");
        writeKeyword(2, block);
        writeInteger(70, 0);
        writeCoordinates(10, Point::Zero());
        writeKeyword(3, block);
        writeKeyword(1, "");
        writeKeyword(0, "ENDBLK");
        writeHandle();
        writeKeyword(100, "AcDbEntity");
        if (paper)
            writeInteger(67, 1);
        writeKeyword(8, "0");
        writeKeyword(100, "AcDbBlockEnd");
    }
    writeKeyword(0, "ENDSEC");
    writeKeyword(0, "SECTION");
    writeKeyword(2, "ENTITIES");
}

void DxfWriter::setupLayers()
{
    std::vector<Layer> layers;
    const std::pair<const char *, std::uint8_t> table[] = {
        {"contours1", 32}, {"contours2", 30}, {"text1", 32}, {"text2", 30}, {"profiles_grid", 252}};
    for (const auto &entry : table) {
        Layer layer;
        layer.name = QString::fromLatin1(entry.first);
        layer.colorIndex = entry.second;
        layers.push_back(layer);
    }
    writeHeader(layers);
}

bool DxfWriter::writePolyline3d(const QString &layer, Color color, Weight weight, bool closed,
                                const std::vector<Point> &points)
{
    if (layer.isEmpty() || points.size() < 2)
        return false;
    writeKeyword(0, "POLYLINE");
    writeHandle();
    writeString(8, layer);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, "AcDb3dPolyline");
    writeInteger(66, 1);
    writeCoordinates(10, Point::Zero());
    writeInteger(70, closed ? 9 : 8);
    writeColor(color);
    writeWeight(weight);
    for (const Point &p : points) {
        writeVertexHead(layer, "AcDb3dPolylineVertex");
        writeCoordinates(10, p);
    }
    writeSeqEnd();
    return true;
}

void DxfWriter::writeThickPolylineHead(const QString &layer, const char *subclass, double elevation, int flags)
{
    writeKeyword(0, "POLYLINE");
    writeHandle();
    writeString(8, layer);
    writeReal(39, 0.0);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, subclass);
    writeInteger(66, 1);
    writeCoordinates(10, Point(0.0, 0.0, elevation));
    writeInteger(70, flags);
}

void DxfWriter::writeVertexHead(const QString &layer, const char *subclass)
{
    writeKeyword(0, "VERTEX");
    writeHandle();
    writeString(8, layer);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, "AcDbVertex");
    writeKeyword(100, subclass);
}

void DxfWriter::writeSeqEnd()
{
    writeKeyword(0, "SEQEND");
    writeHandle();
    writeKeyword(100, "AcDbEntity");
}

bool DxfWriter::writeCircle(const QString &layer, Color color, Weight weight, const Point &centre,
                            const Point &normal, float radius)
{
    if (layer.isEmpty())
        return false;
    writeKeyword(0, "CIRCLE");
    writeHandle();
    writeString(8, layer);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, "AcDbCircle");
    writeCoordinates(10, centre);
    writeReal(40, radius);
    writeCoordinates(210, normal);
    writeColor(color);
    writeWeight(weight);
    return true;
}

bool DxfWriter::writeArc(const QString &layer, Color color, Weight weight, const Point &centre, const Point &normal,
                         double radius, double startAngle, double endAngle)
{
    if (layer.isEmpty())
        return false;
    writeKeyword(0, "ARC");
    writeHandle();
    writeKeyword(100, "AcDbEntity");
    writeString(8, layer);
    writeKeyword(100, "AcDbCircle");
    writeCoordinates(10, centre);
    writeReal(40, radius);
    writeCoordinates(210, normal);
    writeKeyword(100, "AcDbArc");
    writeReal(50, startAngle);
    writeReal(51, endAngle);
    writeColor(color);
    writeWeight(weight);
    return true;
}

bool DxfWriter::writeText(const QString &layer, Color color, Weight weight, const Point &position, float height,
                          float rotation, const QString &text)
{
    if (layer.isEmpty() || text.isEmpty())
        return false;
    writeKeyword(0, "TEXT");
    writeHandle();
    writeKeyword(100, "AcDbEntity");
    writeString(8, layer);
    writeKeyword(100, "AcDbText");
    writeString(1, text);
    writeCoordinates(10, position);
    writeReal(40, height);
    writeReal(50, rotation);
    writeColor(color);
    writeWeight(weight);
    writeKeyword(100, "AcDbText");
    return true;
}

bool DxfWriter::writeText(const QString &layer, Color color, const Point &position, const QString &text, float height,
                          float rotation)
{
    writeKeyword(0, "TEXT");
    writeHandle();
    writeString(8, layer);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, "AcDbText");
    writeString(1, text);
    writeCoordinates(10, position);
    writeReal(40, height);
    writeReal(50, rotation);
    writeColor(color);
    writeKeyword(100, "AcDbText");
    return true;
}

bool DxfWriter::writePoint(const QString &layer, Color color, const Point &position)
{
    writeKeyword(0, "POINT");
    writeHandle();
    writeString(8, layer);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, "AcDbPoint");
    writeCoordinates(10, position);
    writeColor(color);
    return true;
}

bool DxfWriter::writeLine(const QString &layer, bool dashed, double x1, double y1, double x2, double y2,
                          float thickness)
{
    writeKeyword(0, "LINE");
    writeHandle();
    writeString(8, layer);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, "AcDbLine");
    if (dashed)
        writeKeyword(6, "DASHDOTX2");
    writeReal(39, thickness);
    writeCoordinates(10, Point(x1, y1, 0.0));
    writeCoordinates(11, Point(x2, y2, 0.0));
    return true;
}

bool DxfWriter::writeAlignedText(const QString &text, const QString &layer, unsigned horizontal, unsigned vertical,
                                 double x, double y, double z, float thickness, float height, float rotation)
{
    writeKeyword(0, "TEXT");
    writeHandle();
    writeString(8, layer);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, "AcDbText");
    writeString(1, text);
    writeCoordinates(10, Point(x, y, z));
    if (horizontal != 0 || vertical != 0)
        writeCoordinates(11, Point(x, y, z));
    writeReal(39, thickness);
    writeReal(40, height);
    writeReal(50, rotation);
    writeInteger(72, horizontal);
    writeKeyword(100, "AcDbText");
    writeInteger(73, vertical);
    return true;
}

bool DxfWriter::writeMarkerCircle(const QString &layer, unsigned colorNumber, float radius, double x, double y,
                                  double z, float thickness)
{
    writeKeyword(0, "CIRCLE");
    writeHandle();
    writeString(8, layer);
    writeKeyword(100, "AcDbEntity");
    writeKeyword(100, "AcDbCircle");
    writeReal(39, thickness);
    writeInteger(62, colorNumber);
    writeCoordinates(10, Point(x, y, z));
    writeReal(40, radius);
    return true;
}

bool DxfWriter::writeImage(const QString &layer, const Point &insertion, const Point &u, const Point &v,
                           const QString &name, const QString &fileName, std::uint32_t width, std::uint32_t height,
                           double pixelWidth, double pixelHeight)
{
    if (layer.isEmpty() || name.isEmpty() || fileName.isEmpty())
        return false;
    ImageDefinition image;
    image.imageHandle = nextHandle();
    image.definitionHandle = nextHandle();
    image.reactorHandle = nextHandle();
    image.name = name;
    image.fileName = fileName;
    image.width = width;
    image.height = height;
    image.pixelWidth = pixelWidth;
    image.pixelHeight = pixelHeight;
    writeKeyword(0, "IMAGE");
    writeHandle(image.imageHandle);
    writeKeyword(100, "AcDbEntity");
    writeString(8, layer);
    writeKeyword(100, "AcDbRasterImage");
    writeCoordinates(10, insertion);
    writeCoordinates(11, u);
    writeCoordinates(12, v);
    writeIntegerPair(13, width, 23, height);
    writeString(340, image.definitionHandle);
    writeInteger(70, 1);
    writeInteger(280, 0);
    writeInteger(281, 50);
    writeInteger(282, 50);
    writeInteger(283, 0);
    writeString(360, image.reactorHandle);
    mImages.push_back(image);
    return true;
}

bool DxfWriter::finish()
{
    if (!mHeaderWritten)
        return false;
    writeKeyword(0, "ENDSEC");
    writeKeyword(0, "SECTION");
    writeKeyword(2, "OBJECTS");
    const QString root = nextHandle();
    const QString group = nextHandle();
    const QString imageDictionary = mImages.empty() ? QString() : nextHandle();
    writeKeyword(0, "DICTIONARY");
    writeHandle(root);
    writeKeyword(330, "0");
    writeKeyword(100, "AcDbDictionary");
    writeInteger(281, 1);
    writeKeyword(3, "ACAD_GROUP");
    writeString(350, group);
    if (!mImages.empty()) {
        writeKeyword(3, "ACAD_IMAGE_DICT");
        writeString(350, imageDictionary);
    }
    writeKeyword(0, "DICTIONARY");
    writeHandle(group);
    writeString(330, root);
    writeKeyword(100, "AcDbDictionary");
    writeInteger(281, 1);
    if (!mImages.empty()) {
        for (const ImageDefinition &image : mImages) {
            writeKeyword(0, "IMAGEDEF_REACTOR");
            writeHandle(image.reactorHandle);
            writeString(330, image.imageHandle);
            writeKeyword(100, "AcDbRasterImageDefReactor");
            writeInteger(90, 2);
            writeString(330, image.imageHandle);
        }
        writeKeyword(0, "DICTIONARY");
        writeHandle(imageDictionary);
        writeString(330, root);
        writeKeyword(100, "AcDbDictionary");
        writeInteger(281, 1);
        for (const ImageDefinition &image : mImages) {
            writeString(3, image.name);
            writeString(350, image.definitionHandle);
        }
        for (const ImageDefinition &image : mImages) {
            writeKeyword(0, "IMAGEDEF");
            writeHandle(image.definitionHandle);
            writeKeyword(102, "{ACAD_REACTORS");
            writeString(330, image.reactorHandle);
            writeKeyword(102, "}");
            writeKeyword(100, "AcDbRasterImageDef");
            writeInteger(90, 0);
            writeString(1, image.fileName);
            writeIntegerPair(10, image.width, 20, image.height);
            writeRealPair(11, image.pixelWidth, 21, image.pixelHeight);
            writeInteger(280, 1);
            writeInteger(281, 0);
        }
    }
    writeKeyword(0, "ENDSEC");
    code(0);
    mBuffer.append("EOF");
    mHeaderWritten = false;
    mImages.clear();
    flush(true);
    return true;
}
