#include "model/LegacyImageTable.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferVerifier.h"

#include <cstring>

#include <QImage>

namespace {

enum : uint16_t {
    BytesField = 4,
    FormatField = 6,
};

} // namespace

uint64_t createImageTable(LegacyBufferBuilder &builder, uint64_t bytes, uint64_t format)
{
    const uint64_t start = builder.startTable();
    builder.addOffset(FormatField, format);
    builder.addOffset(BytesField, bytes);
    return builder.endTable(start);
}

uint64_t writeImageTable(LegacyBufferBuilder &builder, const char *bytes, int length, const char *format)
{
    const uint64_t bytesRef = builder.createVector(reinterpret_cast<const uint8_t *>(bytes), size_t(length));
    const uint64_t formatRef = builder.createString(format, std::strlen(format));
    return createImageTable(builder, bytesRef, formatRef);
}

LegacyBufferTable::Vector imageTableBytes(const LegacyBufferTable &table)
{
    return table.isNull() ? LegacyBufferTable::Vector() : table.vector(BytesField);
}

bool verifyImageTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyVectorField(table, BytesField, 1) && v.verifyStringField(table, FormatField);
}

ImageTables writeImageTables(LegacyBufferBuilder &builder, const AbstractImageContainer *image)
{
    const auto *compressed = dynamic_cast<const CompressedRgbaImageContainer *>(image);
    std::unique_ptr<CompressedRgbaImageContainer> converted;
    if (!compressed) {
        converted = std::make_unique<CompressedRgbaImageContainer>(image ? image->image() : QImage());
        compressed = converted.get();
    }
    ImageTables tables;
    const QByteArray &rgb = compressed->rgbData();
    tables.colour = writeImageTable(builder, rgb.constData(), rgb.size(), compressed->rgbFormat());
    if (compressed->hasAlphaChannel()) {
        const QByteArray &alpha = compressed->alphaData();
        tables.alpha = writeImageTable(builder, alpha.constData(), alpha.size(), compressed->alphaFormat());
    }
    return tables;
}

std::unique_ptr<CompressedRgbaImageContainer> readImageTables(const LegacyBufferTable &colour,
                                                              const LegacyBufferTable &alpha)
{
    auto image = std::make_unique<CompressedRgbaImageContainer>();
    const LegacyBufferTable::Vector rgb = imageTableBytes(colour);
    if (rgb.size > 0)
        image->setRgbData(reinterpret_cast<const char *>(rgb.data), int(rgb.size));
    const LegacyBufferTable::Vector a = imageTableBytes(alpha);
    if (a.size > 0)
        image->setAlphaData(reinterpret_cast<const char *>(a.data), int(a.size));
    return image;
}
