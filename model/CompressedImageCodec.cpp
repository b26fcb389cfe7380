#include "model/CompressedImageCodec.h"

#include "camera/ImageContainer.h"
#include "core/tr_exception.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <QByteArray>

namespace HolmvarenAvro {
namespace {

void encodePart(avro::Encoder &encoder, const char *format, const QByteArray &bytes)
{
    encoder.encodeString(format);
    encoder.encodeBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

template <typename Setter>
void decodePart(avro::Decoder &decoder, const char *ownFormat, std::vector<uint8_t> &bytes, Setter set)
{
    const std::string format = decoder.decodeString();
    decoder.decodeBytes(bytes);
    if (format.empty())
        return;
    if (QByteArray::fromStdString(format).compare(ownFormat, Qt::CaseInsensitive) != 0)
        throw tr_exception("AvroTrException", "data_incompatible_image_formats");
    if (bytes.empty())
        return;
    if (bytes.size() > size_t(std::numeric_limits<int>::max())
        || !set(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())))
        throw tr_exception("AvroTrException", "data_decoding_failed");
}

} // namespace

void encodeCompressedImage(avro::Encoder &encoder, const CompressedRgbaImageContainer &container)
{
    encodePart(encoder, container.rgbFormat(), container.rgbData());
    if (container.hasAlphaChannel())
        encodePart(encoder, container.alphaFormat(), container.alphaData());
    else
        encodePart(encoder, "", QByteArray());
}

void decodeCompressedImage(avro::Decoder &decoder, CompressedRgbaImageContainer &container)
{
    std::vector<uint8_t> bytes;
    decodePart(decoder, container.rgbFormat(), bytes,
               [&](const char *data, int length) { return container.setRgbData(data, length); });
    decodePart(decoder, container.alphaFormat(), bytes,
               [&](const char *data, int length) { return container.setAlphaData(data, length); });
}

} // namespace HolmvarenAvro
