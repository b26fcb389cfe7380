#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

#include <Eigen/Core>

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QVector>

#include <cstdint>

// Qt and Eigen values as Avro values. Decoders overwrite their target.
namespace HolmvarenAvro {

void encodeInt32(avro::Encoder &e, const int32_t &value);
void decodeInt32(avro::Decoder &d, int32_t &value);
void encodeInt64(avro::Encoder &e, const int64_t &value);
void decodeInt64(avro::Decoder &d, int64_t &value);
// UTF-8 string; decoding stops at the first NUL byte.
void encodeQString(avro::Encoder &e, const QString &value);
void decodeQString(avro::Decoder &d, QString &value);
void encodeBytes(avro::Encoder &e, const QByteArray &value);
void decodeBytes(avro::Decoder &d, QByteArray &value);
// Record PointI: x, y.
void encodeQPoint(avro::Encoder &e, const QPoint &value);
void decodeQPoint(avro::Decoder &d, QPoint &value);
// Record PointD: x, y.
void encodeQPointF(avro::Encoder &e, const QPointF &value);
void decodeQPointF(avro::Decoder &d, QPointF &value);
// Array of PointD in one block; decoding accepts any blocks.
void encodeQPointFVector(avro::Encoder &e, const QVector<QPointF> &value);
void decodeQPointFVector(avro::Decoder &d, QVector<QPointF> &value);
// Records Vector3f and Vector3d: x, y, z.
void encodeVector3f(avro::Encoder &e, const Eigen::Vector3f &value);
void decodeVector3f(avro::Decoder &d, Eigen::Vector3f &value);
void encodeVector3d(avro::Encoder &e, const Eigen::Vector3d &value);
void decodeVector3d(avro::Decoder &d, Eigen::Vector3d &value);
// Record DateTime: the ISO 8601 text to the second (empty when invalid).
void encodeQDateTime(avro::Encoder &e, const QDateTime &value);
void decodeQDateTime(avro::Decoder &d, QDateTime &value);

// Reads the branch of an optional value, union [null, value]: true when the
// value follows. Throws avro::Exception "Union index too big" for a branch above 1.
bool decodeOptionalBranch(avro::Decoder &d);

} // namespace HolmvarenAvro
