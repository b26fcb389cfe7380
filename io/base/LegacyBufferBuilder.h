#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

class QString;

// Builds a buffer in the legacy table layout with 64-bit offsets. Objects are
// completed children first; each is known by its reference (its distance
// from the end of the buffer when it was completed); reference 0 is none.
// Little-endian hosts only.
class LegacyBufferBuilder
{
public:
    LegacyBufferBuilder();

    // Makes room for bytes more, so that a writer that knows its size
    // ahead grows the buffer once instead of copying it while it doubles.
    void reserve(size_t bytes);

    // Writes scalar fields equal to their defaults too (off by default).
    void setForceDefaults(bool force) { mForceDefaults = force; }

    // Opens a table; returns its start mark for endTable.
    uint64_t startTable();
    // Adds a scalar field, left out when equal to its default.
    template <typename T> void addScalar(uint16_t voffset, T value, T defaultValue)
    {
        static_assert(std::is_arithmetic<T>::value, "scalar expected");
        if (value == defaultValue && !mForceDefaults)
            return;
        addField(voffset, &value, sizeof(T), sizeof(T));
    }
    // Adds a struct field inline.
    template <typename T> void addStruct(uint16_t voffset, const T &record)
    {
        static_assert(std::is_trivially_copyable<T>::value, "struct expected");
        addField(voffset, &record, sizeof(T), alignof(T));
    }
    // Adds a reference field; left out when reference is 0.
    void addOffset(uint16_t voffset, uint64_t reference);
    // Closes the table, sharing an identical earlier vtable; returns its reference.
    uint64_t endTable(uint64_t start);

    template <typename T> uint64_t createVector(const T *values, size_t count)
    {
        static_assert(std::is_arithmetic<T>::value, "scalar expected");
        return createBlockVector(values, count, sizeof(T), sizeof(T));
    }
    template <typename T> uint64_t createStructVector(const T *records, size_t count)
    {
        static_assert(std::is_trivially_copyable<T>::value, "struct expected");
        return createBlockVector(records, count, sizeof(T), alignof(T));
    }
    // A vector of count structs written in place: fill receives the address
    // of the first element (aligned for T) and writes count of them.
    template <typename T, typename Fill> uint64_t createStructVectorInPlace(size_t count, const Fill &fill)
    {
        static_assert(std::is_trivially_copyable<T>::value, "struct expected");
        uint8_t *elements = startBlockVector(count, sizeof(T), alignof(T));
        if (count != 0)
            fill(elements);
        return endBlockVector(count);
    }
    uint64_t createOffsetVector(const uint64_t *references, size_t count);
    uint64_t createString(const char *bytes, size_t length);
    // Returns 0 for a null text, else the reference of its UTF-8 string.
    uint64_t createFlatbufferString(const QString &text);

    // Writes the root offset; the buffer is complete afterwards.
    void finish(uint64_t root);

    const uint8_t *data() const { return mBuffer.data() + (mBuffer.size() - mSize); }
    size_t size() const { return mSize; }

private:
    uint8_t *push(size_t n);
    void pushZeros(size_t n);
    void align(size_t width);
    void preAlign(size_t length, size_t alignment);
    void pushReference(uint64_t reference);
    void addField(uint16_t voffset, const void *bytes, size_t size, size_t alignment);
    uint64_t createBlockVector(const void *elements, size_t count, size_t size, size_t alignment);
    uint8_t *startBlockVector(size_t count, size_t size, size_t alignment);
    uint64_t endBlockVector(size_t count);

    std::vector<uint8_t> mBuffer; // filled from its end
    size_t mSize = 0;
    size_t mMinAlign = 1;
    bool mForceDefaults = false;
    std::vector<std::pair<uint64_t, uint16_t>> mFields; // size after the push, vtable offset
    uint16_t mMaxVoffset = 0;
    std::vector<uint64_t> mVtables; // references of the vtables written
};
