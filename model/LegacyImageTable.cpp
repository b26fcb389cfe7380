#include "model/LegacyImageTable.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferVerifier.h"

#include <cstring>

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
