#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

// Checks a buffer of the legacy table layout before anything reads it.
// Positions are byte offsets from the start of the buffer. Every check
// reads only inside the buffer, whatever the bytes hold.
class LegacyBufferVerifier
{
public:
    // Verifies the fields of the table at a position (between start and end).
    using TableCheck = std::function<bool(LegacyBufferVerifier &, uint64_t table)>;

    LegacyBufferVerifier(const uint8_t *buffer, uint64_t length, uint64_t maxDepth = 64,
                         uint64_t maxTables = 1000000);

    // Checks the root offset, then the root table with rootTable.
    bool verifyBuffer(const TableCheck &rootTable);

    bool verifyTableStart(uint64_t table);
    bool verifyTableEnd(uint64_t table);
    // A scalar or struct field of width bytes; an absent field passes.
    bool verifyField(uint64_t table, uint16_t voffset, uint64_t width);
    // A reference field: aligned, inside the buffer, pointing forward into it.
    bool verifyOffsetField(uint64_t table, uint16_t voffset);
    bool verifyVector(uint64_t vector, uint64_t elementSize);
    bool verifyString(uint64_t string);

    // verifyTableStart, fields, verifyTableEnd.
    bool verifyTable(uint64_t table, const TableCheck &fields);
    // A reference field and, when present, its target.
    bool verifyTableField(uint64_t table, uint16_t voffset, const TableCheck &fields);
    bool verifyVectorField(uint64_t table, uint16_t voffset, uint64_t elementSize);
    bool verifyStringField(uint64_t table, uint16_t voffset);
    bool verifyTableVectorField(uint64_t table, uint16_t voffset, const TableCheck &fields);
    bool verifyStringVectorField(uint64_t table, uint16_t voffset);
    // A union pair: type byte at typeVoffset, member at memberVoffset. Type 0
    // passes; member returns the check of a known type code, or an empty
    // function for a code the union does not define (the buffer fails).
    bool verifyUnion(uint64_t table, uint16_t typeVoffset, uint16_t memberVoffset,
                     const std::function<TableCheck(uint8_t type)> &member);

    // Position of a field of a verified table, or 0 when it is absent.
    uint64_t fieldPosition(uint64_t table, uint16_t voffset) const;
    // Target of a verified reference field, or 0 when it is absent.
    uint64_t referenceTarget(uint64_t table, uint16_t voffset) const;

    // The buffer being verified, for checks that compare values across fields.
    const uint8_t *buffer() const { return mBuffer; }
    uint64_t depth() const { return mDepth; }
    uint64_t tableCount() const { return mTables; }

private:
    bool inside(uint64_t position, uint64_t size) const { return position <= mLength && size <= mLength - position; }
    bool vtable(uint64_t table, uint64_t &vtable, uint16_t &size) const;
    template <typename T> T read(uint64_t position) const;

    const uint8_t *mBuffer;
    uint64_t mLength;
    uint64_t mMaxDepth;
    uint64_t mMaxTables;
    uint64_t mDepth = 0;
    uint64_t mTables = 0;
};
