#include "io/base/LegacyBufferTable.h"

#include <QString>

LegacyBufferTable LegacyBufferTable::root(const uint8_t *buffer)
{
    uint64_t root;
    std::memcpy(&root, buffer, 8);
    return LegacyBufferTable(buffer, root);
}

uint64_t LegacyBufferTable::fieldPosition(uint16_t voffset) const
{
    int64_t soffset;
    std::memcpy(&soffset, mBuffer + mPosition, 8);
    const uint64_t vtable = mPosition - static_cast<uint64_t>(soffset);
    uint16_t size, entry;
    std::memcpy(&size, mBuffer + vtable, 2);
    if (voffset >= size)
        return 0;
    std::memcpy(&entry, mBuffer + vtable + voffset, 2);
    return entry == 0 ? 0 : mPosition + entry;
}

uint64_t LegacyBufferTable::reference(uint16_t voffset) const
{
    const uint64_t field = fieldPosition(voffset);
    return field == 0 ? 0 : field + u64(field);
}

LegacyBufferTable LegacyBufferTable::table(uint16_t voffset) const
{
    const uint64_t target = reference(voffset);
    return target == 0 ? LegacyBufferTable() : LegacyBufferTable(mBuffer, target);
}

LegacyBufferTable::Vector LegacyBufferTable::vector(uint16_t voffset) const
{
    const uint64_t target = reference(voffset);
    if (target == 0)
        return Vector();
    return Vector{mBuffer + target + 8, u64(target)};
}

LegacyBufferTable LegacyBufferTable::tableAt(uint16_t voffset, uint64_t i) const
{
    const uint64_t element = reference(voffset) + 8 + 8 * i;
    return LegacyBufferTable(mBuffer, element + u64(element));
}

QString LegacyBufferTable::stringAtPosition(uint64_t position) const
{
    return QString::fromUtf8(reinterpret_cast<const char *>(mBuffer + position + 8), static_cast<int>(u64(position)));
}

QString LegacyBufferTable::string(uint16_t voffset) const
{
    const uint64_t target = reference(voffset);
    return target == 0 ? QString() : stringAtPosition(target);
}

QString LegacyBufferTable::stringAt(uint16_t voffset, uint64_t i) const
{
    const uint64_t element = reference(voffset) + 8 + 8 * i;
    return stringAtPosition(element + u64(element));
}
