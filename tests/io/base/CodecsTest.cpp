#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

struct Cloud
{
    int id;
};

TEST(CachingCoderTest, RegistriesBelongToTheirWrapper)
{
    avro::MemoryOutputStream out;
    const avro::EncoderPtr binary = avro::binaryEncoder();
    binary->init(out);
    const auto first = HolmvarenAvro::makeCachingEncoder(binary);
    const auto second = HolmvarenAvro::makeCachingEncoder(first); // wrapping a wrapper passes through
    Cloud a{1}, b{2};
    first->registerObject(&a, 0);
    first->registerObject(&a, 3); // the later index holds
    EXPECT_EQ(first->findIndex(&a), std::optional<int64_t>(3));
    EXPECT_FALSE(first->findIndex(&b).has_value());
    EXPECT_FALSE(first->findIndex<Cloud>(nullptr).has_value());
    EXPECT_FALSE(first->findIndex(reinterpret_cast<const int *>(&a)).has_value()); // another type
    EXPECT_FALSE(second->findIndex(&a).has_value());

    first->encodeLong(1);
    second->encodeLong(2);
    second->flush();
    EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{0x02, 0x04}));

    avro::MemoryInputStream in(out.data(), size_t(out.byteCount()));
    const auto decoder = HolmvarenAvro::makeCachingDecoder(avro::binaryDecoder());
    decoder->init(in);
    decoder->registerObject(5, &b);
    EXPECT_EQ(decoder->findObject<Cloud>(5), &b);
    EXPECT_EQ(decoder->findObject<Cloud>(4), nullptr);
    EXPECT_EQ(decoder->findObject<int>(5), nullptr);
    EXPECT_EQ(decoder->decodeLong(), 1);

    EXPECT_EQ(&HolmvarenAvro::cachingEncoder(*second), second.get());
    try {
        HolmvarenAvro::cachingEncoder(*binary);
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Encoder is not a CachingEncoder");
    }
    const avro::DecoderPtr plain = avro::binaryDecoder();
    try {
        HolmvarenAvro::cachingDecoder(*plain);
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Decoder is not a CachingDecoder");
    }
}

template <typename T>
T roundTrip(const T &value, void (*encode)(avro::Encoder &, const T &), void (*decode)(avro::Decoder &, T &),
            QByteArray *bytes = nullptr, T target = T())
{
    const QByteArray written = avroBytes([&](avro::Encoder &e) { encode(e, value); });
    if (bytes)
        *bytes = written;
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(written.constData()), size_t(written.size()));
    const avro::DecoderPtr d = avro::binaryDecoder();
    d->init(in);
    decode(*d, target);
    EXPECT_EQ(in.byteCount(), size_t(written.size()));
    return target;
}

TEST(ValueCodecsTest, ValuesRoundTripWithTheirBytes)
{
    using namespace HolmvarenAvro;
    QByteArray bytes;
    const QString text = QStringLiteral("Mess\u00fcng \u6e2c\u91cf");
    EXPECT_EQ(roundTrip(text, encodeQString, decodeQString), text);
    EXPECT_EQ(roundTrip(int32_t(-5), encodeInt32, decodeInt32, &bytes), -5);
    EXPECT_EQ(bytes.toHex(), "09");
    EXPECT_EQ(roundTrip(int64_t(1) << 40, encodeInt64, decodeInt64), int64_t(1) << 40);
    EXPECT_EQ(roundTrip(QByteArray("\0\1x", 3), encodeBytes, decodeBytes), QByteArray("\0\1x", 3));
    EXPECT_EQ(roundTrip(QByteArray(), encodeBytes, decodeBytes, &bytes), QByteArray());
    EXPECT_EQ(bytes.toHex(), "00");
    EXPECT_EQ(roundTrip(QPoint(-1, 2), encodeQPoint, decodeQPoint, &bytes), QPoint(-1, 2));
    EXPECT_EQ(bytes.toHex(), "0104");
    EXPECT_EQ(roundTrip(QPointF(0.5, -2.0), encodeQPointF, decodeQPointF, &bytes), QPointF(0.5, -2.0));
    EXPECT_EQ(bytes.toHex(), "000000000000e03f00000000000000c0");
    const Eigen::Vector3f f(1.f, 2.f, 3.f);
    EXPECT_EQ(roundTrip(f, encodeVector3f, decodeVector3f, &bytes), f);
    EXPECT_EQ(bytes.size(), 12);
    const Eigen::Vector3d d(1.0, -2.0, 1e300);
    EXPECT_EQ(roundTrip(d, encodeVector3d, decodeVector3d, &bytes), d);
    EXPECT_EQ(bytes.size(), 24);
}

TEST(ValueCodecsTest, PointVectorsAreOneBlockAndReplaceTheTarget)
{
    using namespace HolmvarenAvro;
    QByteArray bytes;
    const QVector<QPointF> old = {QPointF(9, 9)};
    EXPECT_TRUE(roundTrip(QVector<QPointF>(), encodeQPointFVector, decodeQPointFVector, &bytes, old).isEmpty());
    EXPECT_EQ(bytes.toHex(), "00");
    const QVector<QPointF> points = {QPointF(1, 2), QPointF(3, 4)};
    EXPECT_EQ(roundTrip(points, encodeQPointFVector, decodeQPointFVector, &bytes, old), points);
    EXPECT_EQ(bytes.left(1).toHex(), "04");
    EXPECT_EQ(bytes.right(1).toHex(), "00");

    // Blocks of any size are read.
    const QByteArray twoBlocks = avroBytes([](avro::Encoder &e) {
        e.arrayStart();
        for (int i = 0; i < 2; ++i) {
            e.setItemCount(1);
            encodeQPointF(e, QPointF(i, i));
        }
        e.arrayEnd();
    });
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(twoBlocks.constData()), size_t(twoBlocks.size()));
    const avro::DecoderPtr decoder = avro::binaryDecoder();
    decoder->init(in);
    QVector<QPointF> read;
    decodeQPointFVector(*decoder, read);
    EXPECT_EQ(read, (QVector<QPointF>{QPointF(0, 0), QPointF(1, 1)}));
}

TEST(ValueCodecsTest, TextsAndDatesFollowTheirRules)
{
    using namespace HolmvarenAvro;
    // A stored NUL cuts the string.
    const QByteArray withNul = avroBytes([](avro::Encoder &e) { e.encodeString(std::string("ab\0cd", 5)); });
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(withNul.constData()), size_t(withNul.size()));
    const avro::DecoderPtr decoder = avro::binaryDecoder();
    decoder->init(in);
    QString text;
    decodeQString(*decoder, text);
    EXPECT_EQ(text, "ab");

    QByteArray bytes;
    const QDateTime utc(QDate(2026, 12, 17), QTime(6, 39, 19, 250), Qt::UTC);
    const QDateTime readUtc = roundTrip(utc, encodeQDateTime, decodeQDateTime, &bytes);
    EXPECT_EQ(bytes.mid(1), "2026-12-17T06:39:19Z");
    EXPECT_EQ(readUtc, utc.addMSecs(-250));
    EXPECT_EQ(readUtc.timeSpec(), Qt::UTC);
    const QDateTime offset(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600);
    roundTrip(offset, encodeQDateTime, decodeQDateTime, &bytes);
    EXPECT_EQ(bytes.mid(1), "2026-01-02T03:04:05+01:00");
    EXPECT_FALSE(roundTrip(QDateTime(), encodeQDateTime, decodeQDateTime, &bytes, utc).isValid());
    EXPECT_EQ(bytes.toHex(), "00");
}

} // namespace
