#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "model/PointXYZRGBL.h"
#include "model/RecordSupport.h"

#include <algorithm>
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

// Items per call of the bulk helpers below: decoded storage grows a step at
// a time as the bytes arrive, never by a count the data announced alone.
constexpr std::size_t BulkItems = 8192;

// Writes count values as one array block through calls writeRun(first, n)
// on consecutive runs of at most BulkItems values.
template <typename T, typename WriteRun>
void encodeBulk(avro::Encoder &e, const T *values, std::size_t count, WriteRun writeRun)
{
    e.arrayStart();
    if (count != 0) {
        e.setItemCount(count);
        for (std::size_t i = 0; i < count; i += BulkItems)
            writeRun(values + i, std::min(BulkItems, count - i));
    }
    e.arrayEnd();
}

template <typename T, typename WriteRun> void encodeBulk(avro::Encoder &e, const std::vector<T> &values, WriteRun writeRun)
{
    encodeBulk(e, values.data(), values.size(), writeRun);
}

// Reads an array whose item i fills point i, appending default points as
// needed; at most limit items, else "data_decoding_failed". Items take at
// least itemBytes bytes of input each, so the input bounds what is trusted of
// a count. readRun(first, n) fills n points. Releases spare capacity
// afterwards and returns the item count.
template <typename ReadRun>
std::size_t decodePerPointBulk(avro::Decoder &d, std::vector<PointXYZRGBL> &points, std::size_t itemBytes,
                               ReadRun readRun, std::size_t limit = std::numeric_limits<std::size_t>::max())
{
    std::size_t i = 0;
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        const std::size_t end = checkedCount(i, n);
        if (end > limit)
            throwDecodingFailed();
        while (i < end) {
            const std::size_t run = std::min(BulkItems, end - i);
            if (points.size() < i + run) {
                // Room grows in trusted steps up to the announced end, never past it.
                if (points.capacity() < i + run)
                    reserveAnnounced(points, end, trustedItems(d, itemBytes));
                points.resize(i + run);
            }
            readRun(points.data() + i, run);
            i += run;
        }
    }
    points.shrink_to_fit();
    return i;
}

// Appends the values of an array, each taking at least itemBytes bytes of
// input; readRun(first, n) fills n new values.
template <typename T, typename ReadRun>
void decodeArrayBulk(avro::Decoder &d, std::vector<T> &values, std::size_t itemBytes, ReadRun readRun)
{
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        const std::size_t total = checkedCount(values.size(), n);
        while (values.size() < total) {
            const std::size_t start = values.size();
            const std::size_t run = std::min(BulkItems, total - start);
            if (values.capacity() < start + run)
                reserveAnnounced(values, total, trustedItems(d, itemBytes));
            values.resize(start + run);
            readRun(values.data() + start, run);
        }
    }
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
