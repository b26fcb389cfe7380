#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace las::laz {

// The variable-length record that marks LAZ point data: user "laszip
// encoded", record 22204.
constexpr const char *VlrUserId = "laszip encoded";
constexpr std::uint16_t VlrRecordId = 22204;

enum class Compressor : std::uint16_t { None = 0, Pointwise = 1, PointwiseChunked = 2, LayeredChunked = 3 };

enum class ItemType : std::uint16_t {
    Byte = 0,
    Point10 = 6,
    GpsTime11 = 7,
    Rgb12 = 8,
    WavePacket13 = 9,
    Point14 = 10,
    Rgb14 = 11,
    RgbNir14 = 12,
    WavePacket14 = 13,
    Byte14 = 14,
};

struct Item
{
    ItemType type;
    std::uint16_t size;
    std::uint16_t version;
};

// A chunk size of VariableChunks means the chunk table lists each chunk's point count.
constexpr std::uint32_t VariableChunks = 0xFFFFFFFFu;

struct Info
{
    Compressor compressor = Compressor::PointwiseChunked;
    std::uint16_t coder = 0;
    std::uint8_t versionMajor = 2;
    std::uint8_t versionMinor = 2;
    std::uint16_t versionRevision = 0;
    std::uint32_t options = 0;
    std::uint32_t chunkSize = 50000;
    std::vector<Item> items;
};

// Reads the record's payload; throws FormatError when its lengths do not
// agree, "unsupported version" for what the codec does not decode (wave
// packets, unknown items or item versions). `format` and `recordLength` are
// the header's.
Info parseVlr(const std::vector<char> &data, int format, int recordLength);
std::vector<char> encodeVlr(const Info &info);
// What we write: point-wise chunks of 50,000 points, item version 2, for
// point formats 0-3 with record length recordLength.
Info writingInfo(int format, int recordLength);

} // namespace las::laz
