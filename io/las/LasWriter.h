#pragma once

#include "io/las/LasQuantizer.h"
#include "io/las/LasTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace las {

namespace laz {
class PointEncoder;
}

// The 227 bytes of a LAS 1.2 public header (point formats 0-3), with the
// header's offset to the points and VLR count; bit 7 of the point format
// byte marks compressed points.
std::string encodeHeader12(const Header &header);
// A variable-length record: its 54-byte header and its data.
std::string encodeVlr(const Vlr &vlr);

// Writes the fields of point formats 0-3 into record (pointFormatSize bytes).
// Return numbers and counts are taken modulo 8, the classification byte as it is.
void encodePoint(const Point &point, int format, char *record);

// What the written points add up to: their count, the points by return and
// the extremes of their quantised coordinates.
class Inventory
{
public:
    void add(const Point &point);
    // Fills the count, the points by return and (with at least one point)
    // the bounds, dequantised through the header's scale and offset.
    void apply(Header &header) const;

private:
    std::uint64_t mCount = 0;
    std::uint64_t mByReturn[15] = {};
    std::int32_t mMin[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    std::int32_t mMax[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
};

// Writes a LAS 1.2 file of point format 0-3 as a stream of bytes, the points
// plain or LAZ-compressed (point-wise chunks of 50,000 points, item version
// 2, the LASzip record counted in the offset to the points).
class FileWriter12
{
public:
    // header: the point format, record length, scales, offsets and the
    // other fields of encodeHeader12; counts and bounds come from the points.
    FileWriter12(const Header &header, bool compressed);
    ~FileWriter12();
    FileWriter12(const FileWriter12 &) = delete;
    FileWriter12 &operator=(const FileWriter12 &) = delete;

    // The bytes that start the file: the header, the VLRs and (LAZ) the chunk
    // table offset. Written first, then again after finish().
    std::string head() const;
    void add(const Point &point);
    // Ends the points (LAZ: the last chunk and the chunk table).
    void finish();
    // Bytes to append to the file; the caller empties it after writing.
    std::vector<std::uint8_t> &pending();

private:
    Header mHeader;
    Inventory mInventory;
    std::vector<Vlr> mVlrs;
    std::unique_ptr<laz::PointEncoder> mEncoder;
    std::vector<std::uint8_t> mPlain;
    std::vector<char> mRecord;
};

} // namespace las
