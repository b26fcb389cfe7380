#include "io/las/LazVlr.h"

#include "io/las/LasBytes.h"
#include "io/las/LasTypes.h"

namespace las::laz {

namespace {

using bytes::get;
using bytes::put;

constexpr std::size_t FixedSize = 34;
constexpr std::size_t ItemSize = 6;

[[noreturn]] void unsupported(const std::string &what) { throw FormatError("unsupported version: " + what); }

std::string itemText(const Item &item)
{
    return "LAZ item " + std::to_string(static_cast<int>(item.type)) + " version " + std::to_string(item.version);
}

// The items point format `format` starts with, in order.
std::vector<ItemType> baseItems(int format, bool layered)
{
    if (layered) {
        if (format == 7)
            return {ItemType::Point14, ItemType::Rgb14};
        if (format == 8)
            return {ItemType::Point14, ItemType::RgbNir14};
        return {ItemType::Point14};
    }
    switch (format) {
    case 1: return {ItemType::Point10, ItemType::GpsTime11};
    case 2: return {ItemType::Point10, ItemType::Rgb12};
    case 3: return {ItemType::Point10, ItemType::GpsTime11, ItemType::Rgb12};
    default: return {ItemType::Point10};
    }
}

} // namespace

Info parseVlr(const std::vector<char> &data, int format, int recordLength)
{
    if (data.size() < FixedSize)
        throw FormatError("LAZ record of " + std::to_string(data.size()) + " bytes is shorter than " +
                          std::to_string(FixedSize));
    const char *p = data.data();
    Info info;
    info.compressor = static_cast<Compressor>(get<std::uint16_t>(p));
    info.coder = get<std::uint16_t>(p + 2);
    info.versionMajor = static_cast<std::uint8_t>(p[4]);
    info.versionMinor = static_cast<std::uint8_t>(p[5]);
    info.versionRevision = get<std::uint16_t>(p + 6);
    info.options = get<std::uint32_t>(p + 8);
    info.chunkSize = get<std::uint32_t>(p + 12);
    const auto count = get<std::uint16_t>(p + 32);
    if (data.size() < FixedSize + ItemSize * count)
        throw FormatError("LAZ record of " + std::to_string(data.size()) + " bytes cannot hold its " +
                          std::to_string(count) + " items");
    int total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char *q = p + FixedSize + ItemSize * i;
        info.items.push_back({static_cast<ItemType>(get<std::uint16_t>(q)), get<std::uint16_t>(q + 2),
                              get<std::uint16_t>(q + 4)});
        total += info.items.back().size;
    }

    if (format == 4 || format == 5 || format == 9 || format == 10)
        unsupported("compressed wave packets (point format " + std::to_string(format) + ") are not supported");
    for (const Item &item : info.items)
        if (item.type == ItemType::WavePacket13 || item.type == ItemType::WavePacket14)
            unsupported("compressed wave packets (" + itemText(item) + ") are not supported");
    if (info.coder != 0)
        unsupported("LAZ coder " + std::to_string(info.coder));
    const bool layered = info.compressor == Compressor::LayeredChunked && format >= 6;
    if (info.compressor != Compressor::Pointwise && info.compressor != Compressor::PointwiseChunked &&
        info.compressor != Compressor::LayeredChunked)
        unsupported("LAZ compressor " + std::to_string(static_cast<int>(info.compressor)));
    if (format >= 6 && !layered)
        unsupported("point format " + std::to_string(format) + " needs the layered LAZ compressor");
    if (total != recordLength)
        throw FormatError("LAZ items of " + std::to_string(total) + " bytes do not make the " +
                          std::to_string(recordLength) + "-byte point record");

    // The items must be those of the point format, then extra bytes.
    const std::vector<ItemType> base = baseItems(format, layered);
    const ItemType extra = layered ? ItemType::Byte14 : ItemType::Byte;
    for (std::size_t i = 0; i < info.items.size(); ++i) {
        const Item &item = info.items[i];
        const ItemType expected = i < base.size() ? base[i] : extra;
        if (item.type != expected || (i >= base.size() && i != base.size()))
            unsupported(itemText(item) + " at place " + std::to_string(i + 1) + " for point format " +
                        std::to_string(format));
        // Point-wise items are all of version 1 or all of version 2.
        const bool versionKnown = layered ? (item.version == 3 || item.version == 4)
                                          : (item.version == 1 || item.version == 2) &&
                                                item.version == info.items.front().version;
        if (!versionKnown)
            unsupported(itemText(item) + " (LAZ item version " + std::to_string(item.version) + " is not supported)");
    }
    if (info.items.size() < base.size())
        throw FormatError("LAZ record lists " + std::to_string(info.items.size()) + " items, point format " +
                          std::to_string(format) + " needs " + std::to_string(base.size()));
    return info;
}

std::vector<char> encodeVlr(const Info &info)
{
    std::vector<char> out(FixedSize + ItemSize * info.items.size());
    char *p = out.data();
    put<std::uint16_t>(p, static_cast<std::uint16_t>(info.compressor));
    put<std::uint16_t>(p + 2, info.coder);
    p[4] = static_cast<char>(info.versionMajor);
    p[5] = static_cast<char>(info.versionMinor);
    put<std::uint16_t>(p + 6, info.versionRevision);
    put<std::uint32_t>(p + 8, info.options);
    put<std::uint32_t>(p + 12, info.chunkSize);
    put<std::int64_t>(p + 16, -1);
    put<std::int64_t>(p + 24, -1);
    put<std::uint16_t>(p + 32, static_cast<std::uint16_t>(info.items.size()));
    for (std::size_t i = 0; i < info.items.size(); ++i) {
        char *q = p + FixedSize + ItemSize * i;
        put<std::uint16_t>(q, static_cast<std::uint16_t>(info.items[i].type));
        put<std::uint16_t>(q + 2, info.items[i].size);
        put<std::uint16_t>(q + 4, info.items[i].version);
    }
    return out;
}

Info writingInfo(int format, int recordLength)
{
    Info info;
    int total = 0;
    for (ItemType type : baseItems(format, false)) {
        const std::uint16_t size = type == ItemType::Point10 ? 20 : type == ItemType::GpsTime11 ? 8 : 6;
        info.items.push_back({type, size, 2});
        total += size;
    }
    if (recordLength > total)
        info.items.push_back({ItemType::Byte, static_cast<std::uint16_t>(recordLength - total), 2});
    return info;
}

} // namespace las::laz
