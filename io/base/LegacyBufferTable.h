#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

class QString;

// Reads one table of a legacy buffer in place. Runs only on buffers that
// LegacyBufferVerifier has passed: it checks nothing itself.
class LegacyBufferTable
{
public:
    // The elements of a vector field, in place.
    struct Vector
    {
        const uint8_t *data = nullptr;
        uint64_t size = 0;
    };

    // A null table.
    LegacyBufferTable() = default;
    LegacyBufferTable(const uint8_t *buffer, uint64_t position)
        : mBuffer(buffer)
        , mPosition(position)
    {
    }
    // The root table of a buffer.
    static LegacyBufferTable root(const uint8_t *buffer);

    bool isNull() const { return mBuffer == nullptr; }
    uint64_t position() const { return mPosition; }

    // Position of the field in the buffer, or 0 when it is absent.
    uint64_t fieldPosition(uint16_t voffset) const;
    template <typename T> T scalar(uint16_t voffset, T defaultValue) const
    {
        static_assert(std::is_arithmetic<T>::value, "scalar expected");
        const uint64_t field = fieldPosition(voffset);
        if (field == 0)
            return defaultValue;
        T value;
        std::memcpy(&value, mBuffer + field, sizeof(T));
        return value;
    }
    // Copies a struct field into record; returns false when it is absent.
    template <typename T> bool structField(uint16_t voffset, T &record) const
    {
        static_assert(std::is_trivially_copyable<T>::value, "struct expected");
        const uint64_t field = fieldPosition(voffset);
        if (field == 0)
            return false;
        std::memcpy(&record, mBuffer + field, sizeof(T));
        return true;
    }
    // Position of the referred object, or 0 when the field is absent.
    uint64_t reference(uint16_t voffset) const;
    LegacyBufferTable table(uint16_t voffset) const;
    Vector vector(uint16_t voffset) const;
    // Element i of a vector of tables.
    LegacyBufferTable tableAt(uint16_t voffset, uint64_t i) const;
    // A null QString when the field is absent.
    QString string(uint16_t voffset) const;
    QString stringAt(uint16_t voffset, uint64_t i) const;

private:
    uint64_t u64(uint64_t position) const
    {
        uint64_t v;
        std::memcpy(&v, mBuffer + position, 8);
        return v;
    }
    QString stringAtPosition(uint64_t position) const;

    const uint8_t *mBuffer = nullptr;
    uint64_t mPosition = 0;
};
