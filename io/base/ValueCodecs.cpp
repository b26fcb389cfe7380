#include "io/base/ValueCodecs.h"

#include "io/avro/Exception.h"

#include <climits>
#include <cstring>
#include <string>

namespace HolmvarenAvro {
namespace {

// Qt containers count in int: a longer value cannot be held and its length
// must not wrap round to a negative one (taken as "up to the first NUL").
int qtLength(size_t length)
{
    if (length > static_cast<size_t>(INT_MAX))
        throw avro::Exception("Value too long: " + std::to_string(length) + " bytes");
    return static_cast<int>(length);
}

} // namespace

void encodeInt32(avro::Encoder &e, const int32_t &value)
{
    e.encodeInt(value);
}

void decodeInt32(avro::Decoder &d, int32_t &value)
{
    value = d.decodeInt();
}

void encodeInt64(avro::Encoder &e, const int64_t &value)
{
    e.encodeLong(value);
}

void decodeInt64(avro::Decoder &d, int64_t &value)
{
    value = d.decodeLong();
}

void encodeQString(avro::Encoder &e, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    e.encodeString(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void decodeQString(avro::Decoder &d, QString &value)
{
    std::string bytes;
    d.decodeString(bytes);
    const size_t end = bytes.find('\0');
    value = QString::fromUtf8(bytes.data(), qtLength(end == std::string::npos ? bytes.size() : end));
}

void encodeBytes(avro::Encoder &e, const QByteArray &value)
{
    e.encodeBytes(reinterpret_cast<const uint8_t *>(value.constData()), static_cast<size_t>(value.size()));
}

void decodeBytes(avro::Decoder &d, QByteArray &value)
{
    std::vector<uint8_t> bytes;
    d.decodeBytes(bytes);
    value = QByteArray(reinterpret_cast<const char *>(bytes.data()), qtLength(bytes.size()));
}

void encodeQPoint(avro::Encoder &e, const QPoint &value)
{
    e.encodeInt(value.x());
    e.encodeInt(value.y());
}

void decodeQPoint(avro::Decoder &d, QPoint &value)
{
    const int x = d.decodeInt();
    value = QPoint(x, d.decodeInt());
}

void encodeQPointF(avro::Encoder &e, const QPointF &value)
{
    e.encodeDouble(value.x());
    e.encodeDouble(value.y());
}

void decodeQPointF(avro::Decoder &d, QPointF &value)
{
    const double x = d.decodeDouble();
    value = QPointF(x, d.decodeDouble());
}

void encodeQPointFVector(avro::Encoder &e, const QVector<QPointF> &value)
{
    e.arrayStart();
    if (!value.isEmpty()) {
        e.setItemCount(static_cast<size_t>(value.size()));
        for (const QPointF &p : value) {
            e.startItem();
            encodeQPointF(e, p);
        }
    }
    e.arrayEnd();
}

void decodeQPointFVector(avro::Decoder &d, QVector<QPointF> &value)
{
    value.clear();
    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (size_t i = 0; i < n; ++i) {
            QPointF p;
            decodeQPointF(d, p);
            value.append(p);
        }
    }
}

void encodeVector3f(avro::Encoder &e, const Eigen::Vector3f &value)
{
    e.encodeFloat(value.x());
    e.encodeFloat(value.y());
    e.encodeFloat(value.z());
}

void decodeVector3f(avro::Decoder &d, Eigen::Vector3f &value)
{
    for (int i = 0; i < 3; ++i)
        value[i] = d.decodeFloat();
}

void encodeVector3d(avro::Encoder &e, const Eigen::Vector3d &value)
{
    e.encodeDouble(value.x());
    e.encodeDouble(value.y());
    e.encodeDouble(value.z());
}

void decodeVector3d(avro::Decoder &d, Eigen::Vector3d &value)
{
    for (int i = 0; i < 3; ++i)
        value[i] = d.decodeDouble();
}

void encodeQDateTime(avro::Encoder &e, const QDateTime &value)
{
    encodeQString(e, value.toString(Qt::ISODate));
}

void decodeQDateTime(avro::Decoder &d, QDateTime &value)
{
    QString text;
    decodeQString(d, text);
    value = QDateTime::fromString(text, Qt::ISODate);
}

bool decodeOptionalBranch(avro::Decoder &d)
{
    switch (d.decodeUnionIndex()) {
    case 0:
        d.decodeNull();
        return false;
    case 1:
        return true;
    default:
        throw avro::Exception("Union index too big");
    }
}

} // namespace HolmvarenAvro
