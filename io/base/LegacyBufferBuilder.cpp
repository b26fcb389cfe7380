#include "io/base/LegacyBufferBuilder.h"

#include <QString>

#include <algorithm>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the legacy layout is read and written in place");

namespace {

constexpr size_t kInitialSize = 1024;

void write16(uint8_t *at, uint16_t value)
{
    std::memcpy(at, &value, 2);
}

} // namespace

LegacyBufferBuilder::LegacyBufferBuilder()
{
    mBuffer.reserve(kInitialSize);
}

uint8_t *LegacyBufferBuilder::push(size_t n)
{
    const size_t free = mBuffer.size() - mSize;
    if (n > free) {
        const size_t grow = mBuffer.empty() ? kInitialSize : mBuffer.size() / 2;
        size_t capacity = mBuffer.size() + std::max(n - free, grow);
        capacity = (capacity + 7) & ~size_t(7);
        std::vector<uint8_t> bigger(capacity);
        if (mSize != 0)
            std::memcpy(bigger.data() + capacity - mSize, data(), mSize);
        mBuffer.swap(bigger);
    }
    mSize += n;
    return mBuffer.data() + (mBuffer.size() - mSize);
}

void LegacyBufferBuilder::pushZeros(size_t n)
{
    if (n != 0)
        std::memset(push(n), 0, n);
}

void LegacyBufferBuilder::align(size_t width)
{
    mMinAlign = std::max(mMinAlign, width);
    pushZeros((width - mSize % width) % width);
}

void LegacyBufferBuilder::preAlign(size_t length, size_t alignment)
{
    mMinAlign = std::max(mMinAlign, alignment);
    pushZeros((alignment - (mSize + length) % alignment) % alignment);
}

void LegacyBufferBuilder::pushReference(uint64_t reference)
{
    align(8);
    const uint64_t value = mSize + 8 - reference;
    std::memcpy(push(8), &value, 8);
}

void LegacyBufferBuilder::addField(uint16_t voffset, const void *bytes, size_t size, size_t alignment)
{
    align(alignment);
    std::memcpy(push(size), bytes, size);
    mFields.emplace_back(mSize, voffset);
    mMaxVoffset = std::max(mMaxVoffset, voffset);
}

uint64_t LegacyBufferBuilder::startTable()
{
    return mSize;
}

void LegacyBufferBuilder::addOffset(uint16_t voffset, uint64_t reference)
{
    if (reference == 0)
        return;
    pushReference(reference);
    mFields.emplace_back(mSize, voffset);
    mMaxVoffset = std::max(mMaxVoffset, voffset);
}

uint64_t LegacyBufferBuilder::endTable(uint64_t start)
{
    align(8);
    pushZeros(8);
    const uint64_t table = mSize;
    const uint16_t vtableSize = std::max<uint16_t>(4, static_cast<uint16_t>(mMaxVoffset + 2));
    pushZeros(vtableSize);
    uint8_t *vtable = push(0);
    write16(vtable, vtableSize);
    write16(vtable + 2, static_cast<uint16_t>(table - start));
    for (const auto &field : mFields)
        write16(vtable + field.second, static_cast<uint16_t>(table - field.first));
    mFields.clear();
    mMaxVoffset = 0;

    uint64_t used = mSize;
    const uint8_t *end = mBuffer.data() + mBuffer.size();
    for (const uint64_t old : mVtables) {
        const uint8_t *oldVtable = end - old;
        uint16_t oldSize;
        std::memcpy(&oldSize, oldVtable, 2);
        if (oldSize == vtableSize && std::memcmp(oldVtable, vtable, vtableSize) == 0) {
            used = old;
            mSize -= vtableSize;
            break;
        }
    }
    if (used == mSize)
        mVtables.push_back(used);
    const int64_t soffset = static_cast<int64_t>(used) - static_cast<int64_t>(table);
    std::memcpy(mBuffer.data() + (mBuffer.size() - table), &soffset, 8);
    return table;
}

uint64_t LegacyBufferBuilder::createBlockVector(const void *elements, size_t count, size_t size, size_t alignment)
{
    uint8_t *at = startBlockVector(count, size, alignment);
    if (count != 0)
        std::memcpy(at, elements, count * size);
    return endBlockVector(count);
}

uint8_t *LegacyBufferBuilder::startBlockVector(size_t count, size_t size, size_t alignment)
{
    preAlign(count * size, 8);
    preAlign(count * size, alignment);
    return push(count * size);
}

uint64_t LegacyBufferBuilder::endBlockVector(size_t count)
{
    const uint64_t n = count;
    align(8);
    std::memcpy(push(8), &n, 8);
    return mSize;
}

void LegacyBufferBuilder::reserve(size_t bytes)
{
    const size_t free = mBuffer.size() - mSize;
    if (bytes <= free)
        return;
    const size_t capacity = (mBuffer.size() + bytes - free + 7) & ~size_t(7);
    std::vector<uint8_t> bigger(capacity);
    if (mSize != 0)
        std::memcpy(bigger.data() + capacity - mSize, data(), mSize);
    mBuffer.swap(bigger);
}

uint64_t LegacyBufferBuilder::createOffsetVector(const uint64_t *references, size_t count)
{
    preAlign(count * 8, 8);
    for (size_t i = count; i > 0; --i)
        pushReference(references[i - 1]);
    const uint64_t n = count;
    std::memcpy(push(8), &n, 8);
    return mSize;
}

uint64_t LegacyBufferBuilder::createString(const char *bytes, size_t length)
{
    preAlign(length + 1, 8);
    pushZeros(1);
    if (length != 0)
        std::memcpy(push(length), bytes, length);
    const uint64_t n = length;
    std::memcpy(push(8), &n, 8);
    return mSize;
}

uint64_t LegacyBufferBuilder::createFlatbufferString(const QString &text)
{
    if (text.isNull())
        return 0;
    const QByteArray utf8 = text.toUtf8();
    return createString(utf8.constData(), static_cast<size_t>(utf8.size()));
}

void LegacyBufferBuilder::finish(uint64_t root)
{
    preAlign(8, mMinAlign);
    pushReference(root);
}
