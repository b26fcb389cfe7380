#include "io/base/LegacyBufferVerifier.h"

#include <cstring>

LegacyBufferVerifier::LegacyBufferVerifier(const uint8_t *buffer, uint64_t length, uint64_t maxDepth,
                                           uint64_t maxTables)
    : mBuffer(buffer)
    , mLength(length)
    , mMaxDepth(maxDepth)
    , mMaxTables(maxTables)
{
}

template <typename T> T LegacyBufferVerifier::read(uint64_t position) const
{
    T value;
    std::memcpy(&value, mBuffer + position, sizeof(T));
    return value;
}

bool LegacyBufferVerifier::verifyBuffer(const TableCheck &rootTable)
{
    if (mLength <= 8)
        return false;
    const int64_t root = read<int64_t>(0);
    if (root < 1 || static_cast<uint64_t>(root) > mLength - 1)
        return false;
    return verifyTable(static_cast<uint64_t>(root), rootTable);
}

bool LegacyBufferVerifier::vtable(uint64_t table, uint64_t &position, uint16_t &size) const
{
    if (table % 8 != 0 || !inside(table, 8))
        return false;
    const int64_t soffset = read<int64_t>(table);
    if (soffset >= 0) {
        if (static_cast<uint64_t>(soffset) > table)
            return false;
        position = table - static_cast<uint64_t>(soffset);
    } else {
        const uint64_t distance = 0 - static_cast<uint64_t>(soffset);
        if (distance > mLength - table)
            return false;
        position = table + distance;
    }
    if (position % 2 != 0 || !inside(position, 2))
        return false;
    size = read<uint16_t>(position);
    return size % 2 == 0 && size < mLength && inside(position, size);
}

bool LegacyBufferVerifier::verifyTableStart(uint64_t table)
{
    if (++mDepth > mMaxDepth || ++mTables > mMaxTables)
        return false;
    uint64_t position;
    uint16_t size;
    return vtable(table, position, size);
}

bool LegacyBufferVerifier::verifyTableEnd(uint64_t)
{
    --mDepth;
    return true;
}

uint64_t LegacyBufferVerifier::fieldPosition(uint64_t table, uint16_t voffset) const
{
    uint64_t position;
    uint16_t size;
    if (!vtable(table, position, size) || voffset % 2 != 0 || static_cast<uint32_t>(voffset) + 2 > size)
        return 0;
    const uint16_t entry = read<uint16_t>(position + voffset);
    return entry == 0 ? 0 : table + entry;
}

bool LegacyBufferVerifier::verifyField(uint64_t table, uint16_t voffset, uint64_t width)
{
    const uint64_t field = fieldPosition(table, voffset);
    return field == 0 || (width < mLength && inside(field, width));
}

bool LegacyBufferVerifier::verifyOffsetField(uint64_t table, uint16_t voffset)
{
    const uint64_t field = fieldPosition(table, voffset);
    if (field == 0)
        return true;
    if (field % 8 != 0 || !inside(field, 8))
        return false;
    const int64_t reference = read<int64_t>(field);
    return reference >= 1 && static_cast<uint64_t>(reference) <= mLength - field - 1;
}

uint64_t LegacyBufferVerifier::referenceTarget(uint64_t table, uint16_t voffset) const
{
    const uint64_t field = fieldPosition(table, voffset);
    if (field == 0 || !inside(field, 8))
        return 0;
    const int64_t reference = read<int64_t>(field);
    if (reference < 1 || static_cast<uint64_t>(reference) > mLength - field - 1)
        return 0;
    return field + static_cast<uint64_t>(reference);
}

bool LegacyBufferVerifier::verifyVector(uint64_t vector, uint64_t elementSize)
{
    if (vector % 8 != 0 || !inside(vector, 8) || elementSize == 0)
        return false;
    const uint64_t count = read<uint64_t>(vector);
    if (count >= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / elementSize)
        return false;
    const uint64_t bytes = count * elementSize;
    return bytes < mLength - 8 && inside(vector + 8, bytes);
}

bool LegacyBufferVerifier::verifyString(uint64_t string)
{
    if (!verifyVector(string, 1))
        return false;
    const uint64_t end = string + 8 + read<uint64_t>(string);
    return end < mLength && mBuffer[end] == 0;
}

bool LegacyBufferVerifier::verifyTable(uint64_t table, const TableCheck &fields)
{
    return verifyTableStart(table) && (!fields || fields(*this, table)) && verifyTableEnd(table);
}

bool LegacyBufferVerifier::verifyTableField(uint64_t table, uint16_t voffset, const TableCheck &fields)
{
    if (!verifyOffsetField(table, voffset))
        return false;
    const uint64_t target = referenceTarget(table, voffset);
    return target == 0 || verifyTable(target, fields);
}

bool LegacyBufferVerifier::verifyVectorField(uint64_t table, uint16_t voffset, uint64_t elementSize)
{
    if (!verifyOffsetField(table, voffset))
        return false;
    const uint64_t target = referenceTarget(table, voffset);
    return target == 0 || verifyVector(target, elementSize);
}

bool LegacyBufferVerifier::verifyStringField(uint64_t table, uint16_t voffset)
{
    if (!verifyOffsetField(table, voffset))
        return false;
    const uint64_t target = referenceTarget(table, voffset);
    return target == 0 || verifyString(target);
}

namespace {

// Calls check for the target of every element of a verified vector of references.
template <typename Check>
bool forEachReference(const uint8_t *buffer, uint64_t length, uint64_t vector, Check check)
{
    uint64_t count;
    std::memcpy(&count, buffer + vector, 8);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t element = vector + 8 + 8 * i;
        int64_t reference;
        std::memcpy(&reference, buffer + element, 8);
        if (reference < 1 || static_cast<uint64_t>(reference) > length - element - 1)
            return false;
        if (!check(element + static_cast<uint64_t>(reference)))
            return false;
    }
    return true;
}

} // namespace

bool LegacyBufferVerifier::verifyTableVectorField(uint64_t table, uint16_t voffset, const TableCheck &fields)
{
    if (!verifyVectorField(table, voffset, 8))
        return false;
    const uint64_t vector = referenceTarget(table, voffset);
    return vector == 0
           || forEachReference(mBuffer, mLength, vector, [&](uint64_t target) { return verifyTable(target, fields); });
}

bool LegacyBufferVerifier::verifyStringVectorField(uint64_t table, uint16_t voffset)
{
    if (!verifyVectorField(table, voffset, 8))
        return false;
    const uint64_t vector = referenceTarget(table, voffset);
    return vector == 0
           || forEachReference(mBuffer, mLength, vector, [&](uint64_t target) { return verifyString(target); });
}

bool LegacyBufferVerifier::verifyUnion(uint64_t table, uint16_t typeVoffset, uint16_t memberVoffset,
                                       const std::function<TableCheck(uint8_t type)> &member)
{
    if (!verifyField(table, typeVoffset, 1))
        return false;
    const uint64_t typeField = fieldPosition(table, typeVoffset);
    const uint8_t type = typeField == 0 ? 0 : mBuffer[typeField];
    if (type == 0)
        return true;
    const TableCheck check = member(type);
    if (!check)
        return false;
    return verifyTableField(table, memberVoffset, check);
}
