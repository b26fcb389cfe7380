#include "crs/UnitTables.h"

#include <algorithm>
#include <cmath>

const std::vector<UnitTableEntry> &linearUnitTable()
{
    static const std::vector<UnitTableEntry> table{
        {QStringLiteral("metre"), QStringLiteral("m"), 1},
        {QStringLiteral("millimetre"), QStringLiteral("mm"), 0.001},
        {QStringLiteral("centimetre"), QStringLiteral("cm"), 0.01},
        {QStringLiteral("foot"), QStringLiteral("ft"), 0.3048},
        {QStringLiteral("US survey foot"), QStringLiteral("ftUS"), 0.30480060960121924},
        {QStringLiteral("Clarke's foot"), QStringLiteral("ftCla"), 0.3047972654},
        {QStringLiteral("fathom"), QStringLiteral("ftm"), 1.8288},
        {QStringLiteral("nautical mile"), QStringLiteral("nmi"), 1852},
        {QStringLiteral("German legal metre"), QStringLiteral("GLM"), 1.0000135965},
        {QStringLiteral("US survey chain"), QStringLiteral("chUS"), 20.11684023368047},
        {QStringLiteral("US survey link"), QStringLiteral("lkUS"), 0.2011684023368047},
        {QStringLiteral("US survey mile"), QStringLiteral("miUS"), 1609.3472186944375},
        {QStringLiteral("kilometre"), QStringLiteral("km"), 1000},
        {QStringLiteral("Clarke's yard"), QStringLiteral("ydCla"), 0.9143917962},
        {QStringLiteral("Clarke's chain"), QStringLiteral("chCla"), 20.1166195164},
        {QStringLiteral("Clarke's link"), QStringLiteral("lkCla"), 0.201166195164},
        {QStringLiteral("British yard (Sears 1922)"), QStringLiteral("ydSe"), 0.9143984146160287},
        {QStringLiteral("British foot (Sears 1922)"), QStringLiteral("ftSe"), 0.3047994715386762},
        {QStringLiteral("British chain (Sears 1922)"), QStringLiteral("chSe"), 20.116765121552632},
        {QStringLiteral("British link (Sears 1922)"), QStringLiteral("lkSe"), 0.2011676512155263},
        {QStringLiteral("British yard (Benoit 1895 A)"), QStringLiteral("ydBnA"), 0.9143992},
        {QStringLiteral("British foot (Benoit 1895 A)"), QStringLiteral("ftBnA"), 0.3047997333333333},
        {QStringLiteral("British chain (Benoit 1895 A)"), QStringLiteral("chBnA"), 20.1167824},
        {QStringLiteral("British link (Benoit 1895 A)"), QStringLiteral("lkBnA"), 0.201167824},
        {QStringLiteral("British yard (Benoit 1895 B)"), QStringLiteral("ydBnB"), 0.9143992042898124},
        {QStringLiteral("British foot (Benoit 1895 B)"), QStringLiteral("ftBnB"), 0.30479973476327077},
        {QStringLiteral("British chain (Benoit 1895 B)"), QStringLiteral("chBnB"), 20.116782494375872},
        {QStringLiteral("British link (Benoit 1895 B)"), QStringLiteral("lkBnB"), 0.2011678249437587},
        {QStringLiteral("British foot (1865)"), QStringLiteral("ftBr(65)"), 0.30480083333333335},
        {QStringLiteral("Indian foot"), QStringLiteral("ftInd"), 0.30479951024814694},
        {QStringLiteral("Indian foot (1937)"), QStringLiteral("ftInd(37)"), 0.30479841},
        {QStringLiteral("Indian foot (1962)"), QStringLiteral("ftInd(62)"), 0.3047996},
        {QStringLiteral("Indian foot (1975)"), QStringLiteral("ftInd(75)"), 0.3047995},
        {QStringLiteral("Indian yard"), QStringLiteral("ydInd"), 0.9143985307444408},
        {QStringLiteral("Indian yard (1937)"), QStringLiteral("ydInd(37)"), 0.91439523},
        {QStringLiteral("Indian yard (1962)"), QStringLiteral("ydInd(62)"), 0.9143988},
        {QStringLiteral("Indian yard (1975)"), QStringLiteral("ydInd(75)"), 0.9143985},
        {QStringLiteral("Statute mile"), QStringLiteral("miSta"), 1609.344},
        {QStringLiteral("Gold Coast foot"), QStringLiteral("ftGC"), 0.3047997101815088},
        {QStringLiteral("British foot (1936)"), QStringLiteral("ftBr(36)"), 0.3048007491},
        {QStringLiteral("yard"), QStringLiteral("yd"), 0.9144},
        {QStringLiteral("chain"), QStringLiteral("ch"), 20.1168},
        {QStringLiteral("link"), QStringLiteral("lk"), 0.201168},
        {QStringLiteral("British yard (Sears 1922 truncated)"), QStringLiteral("ydSe(T)"), 0.914398},
        {QStringLiteral("British foot (Sears 1922 truncated)"), QStringLiteral("ftSe(T)"), 0.30479933333333337},
        {QStringLiteral("British chain (Sears 1922 truncated)"), QStringLiteral("chSe(T)"), 20.116756},
        {QStringLiteral("British link (Sears 1922 truncated)"), QStringLiteral("lkSe(T)"), 0.20116756},
    };
    return table;
}

const std::vector<UnitTableEntry> &angularUnitTable()
{
    static const std::vector<UnitTableEntry> table{
        {QStringLiteral("radian"), QStringLiteral("rad"), 1},
        {QStringLiteral("milliarc-second"), QStringLiteral("msec"), 4.8481368110953594e-09},
        {QStringLiteral("degree"), QStringLiteral("deg"), 0.017453292519943295},
        {QStringLiteral("arc-minute"), QStringLiteral("min"), 0.0002908882086657216},
        {QStringLiteral("arc-second"), QStringLiteral("sec"), 4.84813681109536e-06},
        {QStringLiteral("grad"), QStringLiteral("gr"), 0.015707963267948967},
        {QStringLiteral("microradian"), QString::fromUtf8("\xC2\xB5rad"), 1e-06},
        {QStringLiteral("centesimal minute"), QStringLiteral("c"), 0.00015707963267948965},
        {QStringLiteral("centesimal second"), QStringLiteral("cc"), 1.5707963267948967e-06},
        {QStringLiteral("mil_6400"), QStringLiteral("mil"), 0.0009817477042468104},
    };
    return table;
}

namespace {

const UnitTableEntry *findUnit(const std::vector<UnitTableEntry> &table, double x)
{
    for (const auto &entry : table) {
        const double f = entry.factor;
        // False for NaN; 0 matches no entry, as every factor is positive.
        if (std::min(std::fabs(x), std::fabs(f)) >= std::fabs(f - x) * 1e12)
            return &entry;
    }
    return nullptr;
}

} // namespace

const UnitTableEntry *findLinearUnit(double metresPerUnit)
{
    return findUnit(linearUnitTable(), metresPerUnit);
}

const UnitTableEntry *findAngularUnit(double radiansPerUnit)
{
    return findUnit(angularUnitTable(), radiansPerUnit);
}
