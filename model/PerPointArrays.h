#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "model/PointXYZRGBL.h"
#include "model/RecordSupport.h"

#include <cstddef>
#include <limits>
#include <vector>

// Array helpers of the object records. Arrays are written as one block.
namespace HolmvarenAvro {

// Writes values as one array block, each item through write.
template <typename Container, typename Write> void encodeArray(avro::Encoder &e, const Container &values, Write write)
{
    e.arrayStart();
    if (!values.empty()) {
        e.setItemCount(values.size());
        for (const auto &value : values) {
            e.startItem();
            write(value);
        }
    }
    e.arrayEnd();
}

// Writes one item per stored point.
template <typename Write>
void encodePerPoint(avro::Encoder &e, const std::vector<PointXYZRGBL> &points, Write write)
{
    encodeArray(e, points, write);
}

// Reads an array whose item i fills point i, appending default points as
// needed; at most limit items, else "data_decoding_failed". Releases spare
// capacity afterwards and returns the item count.
template <typename Read>
std::size_t decodePerPoint(avro::Decoder &d, std::vector<PointXYZRGBL> &points, Read read,
                           std::size_t limit = std::numeric_limits<std::size_t>::max())
{
    std::size_t i = 0;
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        const std::size_t end = checkedCount(i, n);
        if (end > limit)
            throwDecodingFailed();
        reserveAnnounced(points, end);
        for (; i < end; ++i) {
            if (i == points.size())
                points.emplace_back();
            read(points[i]);
        }
    }
    points.shrink_to_fit();
    return i;
}

// Appends the values of an array, each made by read.
template <typename T, typename Read> void decodeArray(avro::Decoder &d, std::vector<T> &values, Read read)
{
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        reserveAnnounced(values, checkedCount(values.size(), n));
        for (std::size_t i = 0; i < n; ++i)
            values.push_back(read());
    }
}

} // namespace HolmvarenAvro
