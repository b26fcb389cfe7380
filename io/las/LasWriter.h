#pragma once

#include "io/las/LasQuantizer.h"
#include "io/las/LasTypes.h"

#include <string>

namespace las {

// The 227 bytes of a LAS 1.2 public header without VLRs (point formats 0-3).
std::string encodeHeader12(const Header &header);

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

} // namespace las
