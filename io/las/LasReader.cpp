#include "io/las/LasReader.h"

#include "io/las/LasBytes.h"
#include "io/las/LazReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

namespace las {

namespace {

using bytes::get;

static_assert(sizeof(double) == 8, "LAS doubles are 8 bytes");

// Records per buffer fill.
constexpr std::size_t BufferRecords = 16384;

std::string fixedText(const char *p, std::size_t n)
{
    const std::size_t length = std::find(p, p + n, '\0') - p;
    return std::string(p, length);
}

[[noreturn]] void fail(const std::string &message) { throw FormatError(message); }

std::string at(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

} // namespace

Reader::Reader(const std::string &path)
{
    mFile = std::fopen(path.c_str(), "rb");
    if (!mFile)
        throw IoError("cannot open " + path + ": " + std::strerror(errno));
    if (std::fseek(mFile, 0, SEEK_END) != 0) {
        std::fclose(mFile);
        throw IoError("cannot seek in " + path);
    }
    mFileSize = static_cast<std::uint64_t>(std::ftell(mFile));
    try {
        readHeader();
        readVlrs();
        checkPointData();
        readEvlrs();
        if (mHeader.compressed)
            startDecoder();
    } catch (...) {
        std::fclose(mFile);
        throw;
    }
    if (std::fseek(mFile, static_cast<long>(mHeader.offsetToPoints), SEEK_SET) != 0) {
        std::fclose(mFile);
        throw IoError("cannot seek to the point data");
    }
    const std::size_t records = static_cast<std::size_t>(std::min<std::uint64_t>(mHeader.pointCount, BufferRecords));
    mBuffer.resize(records * mHeader.recordLength);
}

Reader::~Reader()
{
    if (mFile)
        std::fclose(mFile);
}

void Reader::readAt(std::uint64_t offset, void *data, std::size_t size, const char *what)
{
    if (offset > mFileSize || size > mFileSize - offset)
        fail(std::string(what) + at(offset) + " runs past the end of the file (" + std::to_string(mFileSize) +
             " bytes)");
    if (std::fseek(mFile, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(data, 1, size, mFile) != size)
        throw IoError(std::string("cannot read the ") + what + at(offset));
}

void Reader::readHeader()
{
    if (mFileSize < 4)
        fail("not a LAS file: " + std::to_string(mFileSize) + " bytes");
    char raw[HeaderSize14] = {};
    readAt(0, raw, 4, "file signature");
    if (std::memcmp(raw, "LASF", 4) != 0)
        fail("not a LAS file: no \"LASF\" signature at offset 0");
    if (mFileSize < HeaderSize12)
        fail("LAS header at offset 0 needs 227 bytes, the file has " + std::to_string(mFileSize));
    readAt(0, raw, HeaderSize12, "LAS header");
    Header &h = mHeader;
    h.versionMajor = static_cast<std::uint8_t>(raw[24]);
    h.versionMinor = static_cast<std::uint8_t>(raw[25]);
    if (h.versionMajor != 1 || h.versionMinor > 4)
        fail("unsupported version " + std::to_string(h.versionMajor) + "." + std::to_string(h.versionMinor) +
             " in the LAS header at offset 24");
    h.fileSourceId = get<std::uint16_t>(raw + 4);
    h.globalEncoding = get<std::uint16_t>(raw + 6);
    std::memcpy(h.guid, raw + 8, 16);
    h.systemIdentifier = fixedText(raw + 26, 32);
    h.generatingSoftware = fixedText(raw + 58, 32);
    h.creationDay = get<std::uint16_t>(raw + 90);
    h.creationYear = get<std::uint16_t>(raw + 92);
    h.headerSize = get<std::uint16_t>(raw + 94);
    h.offsetToPoints = get<std::uint32_t>(raw + 96);
    h.vlrCount = get<std::uint32_t>(raw + 100);
    const auto formatByte = static_cast<std::uint8_t>(raw[104]);
    h.compressed = (formatByte & 0xC0) != 0;
    h.pointFormat = formatByte & 0x3F;
    h.recordLength = get<std::uint16_t>(raw + 105);
    h.pointCount = get<std::uint32_t>(raw + 107);
    for (int i = 0; i < 5; ++i)
        h.pointsByReturn[i] = get<std::uint32_t>(raw + 111 + 4 * i);
    for (int axis = 0; axis < 3; ++axis) {
        h.scale[axis] = get<double>(raw + 131 + 8 * axis);
        h.offset[axis] = get<double>(raw + 155 + 8 * axis);
        h.max[axis] = get<double>(raw + 179 + 16 * axis);
        h.min[axis] = get<double>(raw + 187 + 16 * axis);
    }

    const std::uint16_t minimum = minimumHeaderSize(h.versionMinor);
    if (h.headerSize < minimum)
        fail("LAS " + std::to_string(h.versionMajor) + "." + std::to_string(h.versionMinor) + " header size " +
             std::to_string(h.headerSize) + " at offset 94 is below " + std::to_string(minimum));
    if (h.headerSize > mFileSize)
        fail("LAS header size " + std::to_string(h.headerSize) + " at offset 94 exceeds the file size " +
             std::to_string(mFileSize));
    if (minimum > HeaderSize12) {
        readAt(0, raw, minimum, "LAS header");
        h.waveformStart = get<std::uint64_t>(raw + 227);
    }
    if (minimum >= HeaderSize14) {
        h.evlrStart = get<std::uint64_t>(raw + 235);
        h.evlrCount = get<std::uint32_t>(raw + 243);
        const auto count64 = get<std::uint64_t>(raw + 247);
        if (count64 != 0 || h.pointFormat >= 6)
            h.pointCount = count64;
        for (int i = 0; i < 15; ++i)
            h.pointsByReturn[i] = get<std::uint64_t>(raw + 255 + 8 * i);
    }

    const int baseSize = pointFormatSize(h.pointFormat);
    if (baseSize == 0)
        fail("unsupported point format " + std::to_string(h.pointFormat) + " at offset 104");
    if (h.recordLength < baseSize)
        fail("point record length " + std::to_string(h.recordLength) + " at offset 105 is below the " +
             std::to_string(baseSize) + " bytes of point format " + std::to_string(h.pointFormat));
    if (h.offsetToPoints < h.headerSize || h.offsetToPoints > mFileSize)
        fail("offset to point data " + std::to_string(h.offsetToPoints) + " at offset 96 lies outside bytes " +
             std::to_string(h.headerSize) + " to " + std::to_string(mFileSize));
    for (int axis = 0; axis < 3; ++axis) {
        if (!(h.scale[axis] != 0) || !std::isfinite(h.scale[axis]) || !std::isfinite(h.offset[axis]))
            fail("scale factor or offset of axis " + std::to_string(axis) + at(131 + 8 * axis) + " is not usable");
    }

}

void Reader::readVlrs()
{
    std::uint64_t offset = mHeader.headerSize;
    for (std::uint32_t i = 0; i < mHeader.vlrCount; ++i) {
        const std::string name = "VLR " + std::to_string(i + 1) + " of " + std::to_string(mHeader.vlrCount);
        if (offset + VlrHeaderSize > mHeader.offsetToPoints)
            fail(name + at(offset) + " runs past the point data at offset " +
                 std::to_string(mHeader.offsetToPoints));
        char raw[VlrHeaderSize];
        readAt(offset, raw, VlrHeaderSize, "VLR header");
        Vlr vlr;
        vlr.userId = fixedText(raw + 2, 16);
        vlr.recordId = get<std::uint16_t>(raw + 18);
        const auto length = get<std::uint16_t>(raw + 20);
        vlr.description = fixedText(raw + 22, 32);
        offset += VlrHeaderSize;
        if (offset + length > mHeader.offsetToPoints)
            fail(name + " (\"" + vlr.userId + "\" " + std::to_string(vlr.recordId) + ") of " +
                 std::to_string(length) + " bytes" + at(offset) + " runs past the point data at offset " +
                 std::to_string(mHeader.offsetToPoints));
        vlr.data.resize(length);
        if (length > 0)
            readAt(offset, vlr.data.data(), length, "VLR data");
        offset += length;
        mVlrs.push_back(std::move(vlr));
    }
}

void Reader::checkPointData()
{
    const Header &h = mHeader;
    if (h.compressed) {
        // The chunk table bounds compressed points.
        for (const Vlr &vlr : mVlrs)
            if (vlr.userId == laz::VlrUserId && vlr.recordId == laz::VlrRecordId) {
                mLazInfo = laz::parseVlr(vlr.data, h.pointFormat, h.recordLength);
                return;
            }
        fail("compressed point data (point format byte " + std::to_string(h.pointFormat | 0x80) +
             ") without the LAZ record \"laszip encoded\" 22204");
    }
    // The points must fit between their offset and the EVLRs (or the end of the file).
    std::uint64_t pointsEnd = mFileSize;
    if (h.evlrCount > 0 && h.evlrStart >= h.offsetToPoints && h.evlrStart < pointsEnd)
        pointsEnd = h.evlrStart;
    const std::uint64_t room = pointsEnd - h.offsetToPoints;
    if (h.pointCount > room / h.recordLength)
        fail(std::to_string(h.pointCount) + " points of " + std::to_string(h.recordLength) + " bytes" +
             at(h.offsetToPoints) + " need more than the " + std::to_string(room) + " bytes left");
}

void Reader::readEvlrs()
{
    if (mHeader.evlrCount == 0)
        return;
    const std::uint64_t pointsEnd =
        mHeader.compressed ? mHeader.offsetToPoints : mHeader.offsetToPoints + mHeader.pointCount * mHeader.recordLength;
    if (mHeader.evlrStart < pointsEnd || mHeader.evlrStart > mFileSize)
        fail("EVLR start " + std::to_string(mHeader.evlrStart) + " at offset 235 lies outside bytes " +
             std::to_string(pointsEnd) + " to " + std::to_string(mFileSize));
    std::uint64_t offset = mHeader.evlrStart;
    for (std::uint32_t i = 0; i < mHeader.evlrCount; ++i) {
        const std::string name = "EVLR " + std::to_string(i + 1) + " of " + std::to_string(mHeader.evlrCount);
        if (mFileSize - offset < EvlrHeaderSize)
            fail(name + at(offset) + " runs past the end of the file");
        char raw[EvlrHeaderSize];
        readAt(offset, raw, EvlrHeaderSize, "EVLR header");
        Vlr vlr;
        vlr.extended = true;
        vlr.userId = fixedText(raw + 2, 16);
        vlr.recordId = get<std::uint16_t>(raw + 18);
        const auto length = get<std::uint64_t>(raw + 20);
        vlr.description = fixedText(raw + 28, 32);
        offset += EvlrHeaderSize;
        if (length > mFileSize - offset)
            fail(name + " (\"" + vlr.userId + "\" " + std::to_string(vlr.recordId) + ") of " +
                 std::to_string(length) + " bytes" + at(offset) + " runs past the end of the file");
        vlr.data.resize(static_cast<std::size_t>(length));
        if (length > 0)
            readAt(offset, vlr.data.data(), vlr.data.size(), "EVLR data");
        offset += length;
        mEvlrs.push_back(std::move(vlr));
    }
}

void Reader::startDecoder()
{
    std::uint64_t pointsEnd = mFileSize;
    if (mHeader.evlrCount > 0)
        pointsEnd = mHeader.evlrStart;
    mDecoder = std::make_unique<laz::PointDecoder>(mFile, mFileSize, mHeader, mLazInfo, pointsEnd);
}

void Reader::fillBuffer()
{
    if (mDecoder) {
        const std::size_t records = static_cast<std::size_t>(
            std::min<std::uint64_t>(mHeader.pointCount - mRead, mBuffer.size() / mHeader.recordLength));
        mDecoder->decode(mBuffer.data(), records);
        mBufferPos = 0;
        mBufferEnd = records * mHeader.recordLength;
        return;
    }
    const std::uint64_t left = mHeader.pointCount - mRead;
    const std::size_t records = static_cast<std::size_t>(
        std::min<std::uint64_t>(left, mBuffer.size() / mHeader.recordLength));
    const std::size_t bytes = records * mHeader.recordLength;
    if (std::fread(mBuffer.data(), 1, bytes, mFile) != bytes)
        throw IoError("the point data ends early at point " + std::to_string(mRead + 1));
    mBufferPos = 0;
    mBufferEnd = bytes;
}

bool Reader::next(Point &point)
{
    if (mRead >= mHeader.pointCount)
        return false;
    if (mBufferPos >= mBufferEnd)
        fillBuffer();
    decodePoint(mBuffer.data() + mBufferPos, mHeader.pointFormat, point);
    mBufferPos += mHeader.recordLength;
    ++mRead;
    return true;
}

void decodePoint(const char *r, int format, Point &p)
{
    p.x = get<std::int32_t>(r);
    p.y = get<std::int32_t>(r + 4);
    p.z = get<std::int32_t>(r + 8);
    p.intensity = get<std::uint16_t>(r + 12);
    const auto flags = static_cast<std::uint8_t>(r[14]);
    const char *rest;
    if (format < 6) {
        p.returnNumber = flags & 7;
        p.numberOfReturns = (flags >> 3) & 7;
        p.scanDirection = flags & 0x40;
        p.edgeOfFlightLine = flags & 0x80;
        p.classification = static_cast<std::uint8_t>(r[15]);
        p.classFlags = p.classification >> 5;
        p.scannerChannel = 0;
        p.scanAngle = static_cast<std::int8_t>(r[16]);
        p.userData = static_cast<std::uint8_t>(r[17]);
        p.pointSourceId = get<std::uint16_t>(r + 18);
        rest = r + 20;
        if (format == 1 || format >= 3) {
            p.gpsTime = get<double>(rest);
            rest += 8;
        } else {
            p.gpsTime = 0;
        }
        if (format == 2 || format == 3 || format == 5) {
            p.red = get<std::uint16_t>(rest);
            p.green = get<std::uint16_t>(rest + 2);
            p.blue = get<std::uint16_t>(rest + 4);
        } else {
            p.red = p.green = p.blue = 0;
        }
        p.nir = 0;
        return;
    }
    const auto flags2 = static_cast<std::uint8_t>(r[15]);
    p.returnNumber = flags & 15;
    p.numberOfReturns = flags >> 4;
    p.classFlags = flags2 & 15;
    p.scannerChannel = (flags2 >> 4) & 3;
    p.scanDirection = flags2 & 0x40;
    p.edgeOfFlightLine = flags2 & 0x80;
    p.classification = static_cast<std::uint8_t>(r[16]);
    p.userData = static_cast<std::uint8_t>(r[17]);
    p.scanAngle = get<std::int16_t>(r + 18);
    p.pointSourceId = get<std::uint16_t>(r + 20);
    p.gpsTime = get<double>(r + 22);
    rest = r + 30;
    if (format == 7 || format == 8 || format == 10) {
        p.red = get<std::uint16_t>(rest);
        p.green = get<std::uint16_t>(rest + 2);
        p.blue = get<std::uint16_t>(rest + 4);
        p.nir = format == 7 ? 0 : get<std::uint16_t>(rest + 6);
    } else {
        p.red = p.green = p.blue = p.nir = 0;
    }
}

} // namespace las
