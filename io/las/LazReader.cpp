#include "io/las/LazReader.h"

#include "io/las/LasBytes.h"
#include "io/las/LazArithmetic.h"
#include "io/las/LazIntegerCoder.h"
#include "io/las/LazItems10.h"
#include "io/las/LazItems14.h"
#include "io/las/LazItemsV1.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace las::laz {

namespace {

using bytes::get;

[[noreturn]] void parseError(const std::string &message) { throw FormatError("parse error: " + message); }

std::string at(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

} // namespace

// Decodes the points of one chunk: the first record raw, then the others.
class ChunkDecoder
{
public:
    virtual ~ChunkDecoder() = default;
    // Starts on a chunk's bytes (which outlive it) and writes its first record.
    virtual void start(const std::uint8_t *data, std::size_t size, std::uint8_t *first) = 0;
    virtual void next(std::uint8_t *record) = 0;
};

namespace {

// Point formats 0-5: one arithmetic stream through all items of a record.
class PointwiseChunkDecoder : public ChunkDecoder
{
public:
    PointwiseChunkDecoder(const Info &info, std::size_t recordLength) : mRecordLength(recordLength)
    {
        if (info.items.front().version == 1)
            mVersion1.emplace(info.items);
        else
            mCodecs.emplace(info.items, true);
    }

    void start(const std::uint8_t *data, std::size_t size, std::uint8_t *first) override
    {
        if (size < mRecordLength)
            parseError("a chunk of " + std::to_string(size) + " bytes cannot hold its first point");
        std::memcpy(first, data, mRecordLength);
        if (mCodecs)
            mCodecs->start(first);
        else
            mVersion1->start(first);
        mDecoder.start(data + mRecordLength, data + size);
    }

    void next(std::uint8_t *record) override
    {
        if (mCodecs)
            mCodecs->read(mDecoder, record);
        else
            mVersion1->read(mDecoder, record);
    }

private:
    std::size_t mRecordLength;
    std::optional<PointwiseCodecs> mCodecs;
    std::optional<PointwiseV1Decoders> mVersion1;
    Decoder mDecoder;
};

// Point formats 6-10: the first record, the point count, the layer sizes of
// every item, then the layers.
class LayeredChunkDecoder : public ChunkDecoder
{
public:
    LayeredChunkDecoder(const Info &info, std::size_t recordLength) : mRecordLength(recordLength)
    {
        std::size_t offset = 0;
        for (const Item &item : info.items) {
            std::unique_ptr<LayeredItemDecoder> decoder;
            if (item.type == ItemType::Point14)
                decoder = makePoint14Decoder();
            else if (item.type == ItemType::Rgb14 || item.type == ItemType::RgbNir14)
                decoder = makeRgb14Decoder(item.type == ItemType::RgbNir14);
            else
                decoder = makeBytes14Decoder(item.size);
            mItems.push_back({std::move(decoder), offset});
            offset += item.size;
        }
    }

    void start(const std::uint8_t *data, std::size_t size, std::uint8_t *first) override
    {
        std::size_t layers = 0;
        for (const auto &item : mItems)
            layers += item.decoder->layerCount();
        const std::size_t head = mRecordLength + 4 + 4 * layers;
        if (size < head)
            parseError("a chunk of " + std::to_string(size) + " bytes cannot hold its first point and " +
                       std::to_string(layers) + " layer sizes");
        std::memcpy(first, data, mRecordLength);
        std::vector<std::uint32_t> sizes(layers);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < layers; ++i) {
            sizes[i] = get<std::uint32_t>(reinterpret_cast<const char *>(data + mRecordLength + 4 + 4 * i));
            total += sizes[i];
        }
        if (total > size - head)
            parseError("layers of " + std::to_string(total) + " bytes run past a chunk of " + std::to_string(size) +
                       " bytes");
        const std::uint8_t *layer = data + head;
        const std::uint32_t *itemSizes = sizes.data();
        std::uint32_t context = 0;
        for (auto &item : mItems) {
            item.decoder->setLayers(layer, itemSizes);
            for (std::size_t i = 0; i < item.decoder->layerCount(); ++i)
                layer += itemSizes[i];
            itemSizes += item.decoder->layerCount();
            item.decoder->start(first + item.offset, context);
        }
        mContext = context;
    }

    void next(std::uint8_t *record) override
    {
        for (auto &item : mItems)
            item.decoder->read(record + item.offset, mContext);
    }

private:
    struct Entry
    {
        std::unique_ptr<LayeredItemDecoder> decoder;
        std::size_t offset;
    };
    std::size_t mRecordLength;
    std::vector<Entry> mItems;
    std::uint32_t mContext = 0;
};

} // namespace

PointDecoder::PointDecoder(std::FILE *file, std::uint64_t fileSize, const Header &header, const Info &info,
                           std::uint64_t pointsEnd)
    : mFile(file), mFileSize(fileSize), mHeader(header), mInfo(info)
{
    if (header.pointFormat >= 6)
        mDecoder = std::make_unique<LayeredChunkDecoder>(info, header.recordLength);
    else
        mDecoder = std::make_unique<PointwiseChunkDecoder>(info, header.recordLength);
    if (header.pointCount == 0)
        return;
    if (info.compressor == Compressor::Pointwise) {
        // One stream of all points, without a chunk table.
        mChunks.push_back({header.offsetToPoints, pointsEnd - header.offsetToPoints, header.pointCount});
        return;
    }
    readChunkTable(pointsEnd);
}

PointDecoder::~PointDecoder() = default;

void PointDecoder::read(std::uint64_t offset, void *data, std::size_t size)
{
    if (offset > mFileSize || size > mFileSize - offset)
        parseError(std::to_string(size) + " bytes" + at(offset) + " run past the end of the file (" +
                   std::to_string(mFileSize) + " bytes)");
    if (std::fseek(mFile, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(data, 1, size, mFile) != size)
        throw IoError("cannot read " + std::to_string(size) + " bytes of LAZ data" + at(offset));
}

void PointDecoder::readChunkTable(std::uint64_t pointsEnd)
{
    const std::uint64_t dataStart = std::uint64_t(mHeader.offsetToPoints) + 8;
    std::int64_t tableOffset = 0;
    read(mHeader.offsetToPoints, &tableOffset, 8);
    if (tableOffset == -1) {
        // Written without seeking back: the offset is the file's last 8 bytes.
        if (mFileSize < 8)
            parseError("no chunk table offset at the end of the file");
        read(mFileSize - 8, &tableOffset, 8);
    }
    if (tableOffset < static_cast<std::int64_t>(dataStart) ||
        static_cast<std::uint64_t>(tableOffset) > mFileSize - std::min<std::uint64_t>(mFileSize, 8))
        parseError("chunk table offset " + std::to_string(tableOffset) + at(mHeader.offsetToPoints) +
                   " lies outside bytes " + std::to_string(dataStart) + " to " + std::to_string(mFileSize));
    std::uint32_t head[2];
    read(static_cast<std::uint64_t>(tableOffset), head, 8);
    const std::uint32_t count = head[1];
    const bool variable = mInfo.chunkSize == VariableChunks;
    if (head[0] != 0)
        parseError("chunk table version " + std::to_string(head[0]) + at(tableOffset));
    const std::uint64_t expected =
        variable || mInfo.chunkSize == 0 ? 0 : (mHeader.pointCount + mInfo.chunkSize - 1) / mInfo.chunkSize;
    if (count == 0 || count > mHeader.pointCount || (expected != 0 && count != expected))
        parseError("chunk table" + at(tableOffset) + " lists " + std::to_string(count) + " chunks for " +
                   std::to_string(mHeader.pointCount) + " points");

    // The chunks lie between the point data start and the table (or the EVLRs).
    const std::uint64_t end = std::min<std::uint64_t>(pointsEnd, static_cast<std::uint64_t>(tableOffset));
    if (end < dataStart || count > (end - dataStart) / mHeader.recordLength)
        parseError(std::to_string(count) + " chunks cannot fit in the point data from offset " +
                   std::to_string(dataStart) + " to " + std::to_string(end));
    // Each entry takes well under 20 bytes.
    const std::uint64_t tableStart = static_cast<std::uint64_t>(tableOffset) + 8;
    std::vector<std::uint8_t> table(
        static_cast<std::size_t>(std::min<std::uint64_t>(mFileSize - tableStart, 16 + 20 * std::uint64_t(count))));
    read(tableStart, table.data(), table.size());
    Decoder decoder(table.data(), table.data() + table.size());
    IntegerCoder coder(32, 2, true);
    std::uint64_t start = dataStart;
    std::uint64_t points = 0;
    std::int32_t lastPoints = 0;
    std::int32_t lastBytes = 0;
    mChunks.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t chunkPoints;
        if (variable) {
            lastPoints = coder.decode(decoder, lastPoints, 0);
            chunkPoints = static_cast<std::uint32_t>(lastPoints);
        } else {
            chunkPoints = std::min<std::uint64_t>(mInfo.chunkSize, mHeader.pointCount - points);
        }
        lastBytes = coder.decode(decoder, lastBytes, 1);
        const std::uint64_t bytes = static_cast<std::uint32_t>(lastBytes);
        if (chunkPoints == 0 || chunkPoints > mHeader.pointCount - points)
            parseError("chunk " + std::to_string(i + 1) + " of " + std::to_string(count) + " holds " +
                       std::to_string(chunkPoints) + " points, " + std::to_string(mHeader.pointCount - points) +
                       " are left");
        if (start > end || bytes > end - start)
            parseError("chunk " + std::to_string(i + 1) + " of " + std::to_string(count) + " (" +
                       std::to_string(bytes) + " bytes" + at(start) + ") runs past the point data end at offset " +
                       std::to_string(end));
        mChunks.push_back({start, bytes, chunkPoints});
        start += bytes;
        points += chunkPoints;
    }
    if (points != mHeader.pointCount)
        parseError("the chunk table holds " + std::to_string(points) + " points, the header " +
                   std::to_string(mHeader.pointCount));
}

void PointDecoder::startChunk()
{
    if (mNextChunk >= mChunks.size())
        parseError("more points asked than the chunks hold");
    const Chunk &chunk = mChunks[mNextChunk++];
    mBytes.resize(static_cast<std::size_t>(chunk.bytes));
    read(chunk.start, mBytes.data(), mBytes.size());
    mLeftInChunk = chunk.points;
}

void PointDecoder::decode(char *out, std::size_t count)
{
    auto *record = reinterpret_cast<std::uint8_t *>(out);
    for (std::size_t i = 0; i < count; ++i, record += mHeader.recordLength) {
        if (mLeftInChunk == 0) {
            startChunk();
            mDecoder->start(mBytes.data(), mBytes.size(), record);
        } else {
            mDecoder->next(record);
        }
        --mLeftInChunk;
    }
}

} // namespace las::laz
