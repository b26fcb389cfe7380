#include "io/dxf/DxfKeywords.h"

#include <QHash>

#include <cmath>

namespace Dxf {
namespace {

const char *const kKeywords[] = {
    "SECTION", "ENDSEC", "CLASS", "TABLE", "ENDTAB",
    "APPID", "BLOCK_RECORD", "DIMSTYLE", "LAYER", "LTYPE", "STYLE", "UCS", "VIEW", "VPORT",
    "BLOCK", "ENDBLK",
    "3DFACE", "3DSOLID", "ACAD_PROXY_ENTITY", "ARC", "ATTDEF", "ATTRIB", "BODY", "CIRCLE", "DIMENSION",
    "ELLIPSE", "HATCH", "HELIX", "IMAGE", "INSERT", "LEADER", "LIGHT", "LINE", "LWPOLYLINE", "MESH",
    "MLINE", "MLEADERSTYLE", "MLEADER", "MTEXT", "OLEFRAME", "OLE2FRAME", "POINT", "POLYLINE", "RAY",
    "REGION", "SEQEND", "SHAPE", "SOLID", "SPLINE", "SUN", "SURFACE", "TEXT", "TOLERANCE", "TRACE",
    "UNDERLAY", "VERTEX", "VIEWPORT", "WIPEOUT", "XLINE",
    "ACAD_PROXY_OBJECT", "ACDBDICTIONARYWDFLT", "ACDBPLACEHOLDER", "DATATABLE", "DICTIONARY",
    "DICTIONARYVAR", "DIMASSOC", "FIELD", "GEODATA", "GROUP", "IDBUFFER", "IMAGEDEF", "IMAGEDEF_REACTOR",
    "LAYER_INDEX", "LAYER_FILTER", "LAYOUT", "LIGHTLIST", "MATERIAL", "MLINESTYLE", "OBJECT_PTR",
    "PLOTSETTINGS", "RASTERVARIABLES", "RENDER", "RENDERENVIRONMENT", "MENTALRAYRENDERSETTINGS",
    "RENDERGLOBAL", "SECTIONMANAGER", "SPATIAL_INDEX", "SPATIAL_FILTER", "SORTENTSTABLE", "TABLESTYLE",
    "UNDERLAYDEFINITION", "VISUALSTYLE", "VBA_PROJECT", "WIPEOUTVARIABLES", "XRECORD",
    "ACDBSECTIONVIEWSTYLE", "DMMAPMANAGER", "CELLSTYLEMAP", "DMSTYLIZEDENTITIESTABLE", "DMMAP",
    "DMDEFAULTSTYLE", "SCALE", "ACDBDETAILVIEWSTYLE", "DMSTYLELIBRARY", "DMSURROGATESTYLESETS",
    "DMSTYLECATEGORY", "DMBASEELEMENT", "DMSTYLEREFERENCE",
    "EOF",
};
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 109, "109 keywords");

const QHash<QString, int> &keywordTable()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (int i = 0; i < 109; ++i)
            t.insert(QString::fromLatin1(kKeywords[i]), i + 1);
        return t;
    }();
    return table;
}

std::uint8_t channel(double v)
{
    return static_cast<std::uint8_t>(std::floor(v + 1e-9));
}

} // namespace

int keywordOf(const QString &value)
{
    return keywordTable().value(value, 0);
}

const std::array<Rgb, 256> &palette()
{
    static const std::array<Rgb, 256> table = [] {
        std::array<Rgb, 256> p{};
        const Rgb first[10] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0},   {0, 255, 0},   {0, 255, 255},
                               {0, 0, 255},   {255, 0, 255}, {255, 255, 255}, {65, 65, 65},  {128, 128, 128}};
        for (int i = 0; i < 10; ++i)
            p[i] = first[i];
        // 24 hue ramps of ten: five value levels, each full and pastel.
        const double values[5] = {255, 189, 129, 104, 79};
        const double pastel[5] = {170.0 / 255.0, 126.0 / 189.0, 86.0 / 129.0, 69.0 / 104.0, 53.0 / 79.0};
        for (int ramp = 0; ramp < 24; ++ramp) {
            const double hue = ramp * 15.0;
            for (int level = 0; level < 5; ++level) {
                for (int soft = 0; soft < 2; ++soft) {
                    const double v = values[level];
                    const double minimum = soft ? v * pastel[level] : 0.0;
                    // HSV with value v and the minimum channel given.
                    const double h = hue / 60.0;
                    const int sector = static_cast<int>(h) % 6;
                    const double f = h - std::floor(h);
                    const double rising = minimum + (v - minimum) * f;
                    const double falling = minimum + (v - minimum) * (1.0 - f);
                    double r = 0, g = 0, b = 0;
                    switch (sector) {
                    case 0: r = v, g = rising, b = minimum; break;
                    case 1: r = falling, g = v, b = minimum; break;
                    case 2: r = minimum, g = v, b = rising; break;
                    case 3: r = minimum, g = falling, b = v; break;
                    case 4: r = rising, g = minimum, b = v; break;
                    default: r = v, g = minimum, b = falling; break;
                    }
                    p[10 + ramp * 10 + level * 2 + soft] = {channel(r), channel(g), channel(b)};
                }
            }
        }
        const std::uint8_t greys[6] = {51, 80, 105, 130, 190, 255};
        for (int i = 0; i < 6; ++i)
            p[250 + i] = {greys[i], greys[i], greys[i]};
        return p;
    }();
    return table;
}

} // namespace Dxf
