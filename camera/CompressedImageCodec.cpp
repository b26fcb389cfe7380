#include "camera/CompressedImageCodec.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "core/tr_exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace HolmvarenAvro {

namespace {

void encodeComponent(CachingEncoder &encoder, const char *format, const QByteArray &bytes)
{
    encoder.encodeString(format);
    encoder.encodeBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

template <typename Load>
void decodeComponent(CachingDecoder &decoder, const char *componentFormat, Load load)
{
    std::string format;
    std::vector<uint8_t> bytes;
    decoder.decodeString(format);
    decoder.decodeBytes(bytes);
    if (format.empty())
        return;
    if (QString::fromStdString(format).compare(QLatin1String(componentFormat), Qt::CaseInsensitive) != 0)
        throw tr_exception("AvroTrException", "data_incompatible_image_formats");
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max()))
        throw tr_exception("AvroTrException", "data_decoding_failed");
    load(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

} // namespace

void encodeCompressedImage(CachingEncoder &encoder, const CompressedRgbaImageContainer &image)
{
    encodeComponent(encoder, image.rgbFormat(), image.rgbData());
    const bool alpha = image.hasAlphaChannel();
    encodeComponent(encoder, alpha ? image.alphaFormat() : "", alpha ? image.alphaData() : QByteArray());
}

void decodeCompressedImage(CachingDecoder &decoder, CompressedRgbaImageContainer &image)
{
    decodeComponent(decoder, image.rgbFormat(),
                    [&image](const char *data, int length) { image.setRgbData(data, length); });
    decodeComponent(decoder, image.alphaFormat(),
                    [&image](const char *data, int length) { image.setAlphaData(data, length); });
}

} // namespace HolmvarenAvro
