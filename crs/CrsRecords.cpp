#include "crs/CrsRecords.h"

#include "crs/ProjectCrs.h"
#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Exception.h"
#include "io/base/ValueCodecs.h"

namespace HolmvarenAvro {

namespace {

void encodeOptionalCode(avro::Encoder &e, const QString &code)
{
    bool ok = false;
    const int value = code.toInt(&ok, 10);
    if (ok) {
        e.encodeUnionIndex(1);
        e.encodeInt(value);
    } else {
        e.encodeUnionIndex(0);
        e.encodeNull();
    }
}

QString decodeOptionalCode(avro::Decoder &d)
{
    if (!decodeOptionalBranch(d))
        return QString();
    const int32_t value = d.decodeInt();
    return value > 0 ? QString::number(value) : QString();
}

// The WKT of the branch-1 value, or a null text for branch 0.
QString decodeOptionalWkt(avro::Decoder &d)
{
    if (!decodeOptionalBranch(d))
        return QString();
    QString wkt;
    decodeQString(d, wkt);
    return wkt.isNull() ? QStringLiteral("") : wkt;
}

void encodeOptionalWkt(avro::Encoder &e, const QString &wkt)
{
    if (wkt.isNull()) {
        e.encodeUnionIndex(0);
        e.encodeNull();
    } else {
        e.encodeUnionIndex(1);
        encodeQString(e, wkt);
    }
}

} // namespace

void encodeProjCoordRefSystem(avro::Encoder &e, const HolmvarenCRS &crs)
{
    encodeOptionalWkt(e, crs.isValid() ? crs.exportToWkt(HolmvarenCRS::Wkt2_2019) : QString());
}

void decodeProjCoordRefSystem(avro::Decoder &d, HolmvarenCRS &crs)
{
    const QString wkt = decodeOptionalWkt(d);
    if (wkt.isNull())
        return;
    const HolmvarenCRS fromWkt = HolmvarenCRS::fromUserInput(wkt);
    if (fromWkt.isValid())
        crs = fromWkt;
}

void encodeUserCoordRefSystemIds(avro::Encoder &e, const HolmvarenCRS::Legacy &legacy)
{
    encodeOptionalCode(e, legacy.geographicCode);
    encodeOptionalCode(e, legacy.transformationCode);
}

void decodeUserCoordRefSystemIds(avro::Decoder &d, HolmvarenCRS::Legacy &legacy)
{
    legacy.geographicCode = decodeOptionalCode(d);
    legacy.transformationCode = decodeOptionalCode(d);
}

void encodeProjectCrsIds(avro::Encoder &e, const ProjectCrs &crs)
{
    const auto ids = crs.idsToSave();
    if (!ids) {
        e.encodeUnionIndex(0);
        e.encodeNull();
        return;
    }
    e.encodeUnionIndex(1);
    encodeUserCoordRefSystemIds(e, *ids);
}

void decodeProjectCrsIds(avro::Decoder &d, ProjectCrs &crs)
{
    crs = ProjectCrs();
    if (!decodeOptionalBranch(d))
        return;
    HolmvarenCRS::Legacy ids;
    decodeUserCoordRefSystemIds(d, ids);
    crs.loadIds(ids);
}

void encodeProjectCrsWkt(avro::Encoder &e, const ProjectCrs &crs)
{
    encodeOptionalWkt(e, crs.wktToSave());
}

void decodeProjectCrsWkt(avro::Decoder &d, ProjectCrs &crs)
{
    const QString wkt = decodeOptionalWkt(d);
    if (!wkt.isNull())
        crs.loadWkt(wkt);
}

} // namespace HolmvarenAvro
