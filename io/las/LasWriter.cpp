#include "io/las/LasWriter.h"

#include "io/las/LasBytes.h"
#include "io/las/LazVlr.h"
#include "io/las/LazWriter.h"

#include <algorithm>
#include <cstring>

namespace las {

namespace {

using bytes::put;

void putText(char *p, const std::string &text, std::size_t width)
{
    std::memcpy(p, text.data(), std::min(text.size(), width));
}

} // namespace

std::string encodeHeader12(const Header &h)
{
    std::string out(HeaderSize12, '\0');
    char *raw = &out[0];
    std::memcpy(raw, "LASF", 4);
    put<std::uint16_t>(raw + 4, h.fileSourceId);
    put<std::uint16_t>(raw + 6, h.globalEncoding);
    std::memcpy(raw + 8, h.guid, 16);
    raw[24] = 1;
    raw[25] = 2;
    putText(raw + 26, h.systemIdentifier, 32);
    putText(raw + 58, h.generatingSoftware, 32);
    put<std::uint16_t>(raw + 90, h.creationDay);
    put<std::uint16_t>(raw + 92, h.creationYear);
    put<std::uint16_t>(raw + 94, HeaderSize12);
    put<std::uint32_t>(raw + 96, h.offsetToPoints);
    put<std::uint32_t>(raw + 100, h.vlrCount);
    raw[104] = static_cast<char>(h.pointFormat | (h.compressed ? 0x80 : 0));
    put<std::uint16_t>(raw + 105, h.recordLength);
    put<std::uint32_t>(raw + 107, static_cast<std::uint32_t>(h.pointCount));
    for (int i = 0; i < 5; ++i)
        put<std::uint32_t>(raw + 111 + 4 * i, static_cast<std::uint32_t>(h.pointsByReturn[i]));
    for (int axis = 0; axis < 3; ++axis) {
        put<double>(raw + 131 + 8 * axis, h.scale[axis]);
        put<double>(raw + 155 + 8 * axis, h.offset[axis]);
        put<double>(raw + 179 + 16 * axis, h.max[axis]);
        put<double>(raw + 187 + 16 * axis, h.min[axis]);
    }
    return out;
}

std::string encodeVlr(const Vlr &vlr)
{
    std::string out(VlrHeaderSize, '\0');
    char *raw = &out[0];
    putText(raw + 2, vlr.userId, 16);
    put<std::uint16_t>(raw + 18, vlr.recordId);
    put<std::uint16_t>(raw + 20, static_cast<std::uint16_t>(vlr.data.size()));
    putText(raw + 22, vlr.description, 32);
    out.append(vlr.data.begin(), vlr.data.end());
    return out;
}

void encodePoint(const Point &p, int format, char *r)
{
    put<std::int32_t>(r, p.x);
    put<std::int32_t>(r + 4, p.y);
    put<std::int32_t>(r + 8, p.z);
    put<std::uint16_t>(r + 12, p.intensity);
    r[14] = static_cast<char>((p.returnNumber & 7) | ((p.numberOfReturns & 7) << 3) | (p.scanDirection ? 0x40 : 0) |
                              (p.edgeOfFlightLine ? 0x80 : 0));
    r[15] = static_cast<char>(p.classification);
    r[16] = static_cast<char>(static_cast<std::int8_t>(p.scanAngle));
    r[17] = static_cast<char>(p.userData);
    put<std::uint16_t>(r + 18, p.pointSourceId);
    char *rest = r + 20;
    if (format == 1 || format == 3) {
        put<double>(rest, p.gpsTime);
        rest += 8;
    }
    if (format == 2 || format == 3) {
        put<std::uint16_t>(rest, p.red);
        put<std::uint16_t>(rest + 2, p.green);
        put<std::uint16_t>(rest + 4, p.blue);
    }
}

void Inventory::add(const Point &p)
{
    ++mCount;
    if (p.returnNumber >= 1 && p.returnNumber <= 15)
        ++mByReturn[p.returnNumber - 1];
    const std::int32_t xyz[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
        mMin[axis] = std::min(mMin[axis], xyz[axis]);
        mMax[axis] = std::max(mMax[axis], xyz[axis]);
    }
}

void Inventory::apply(Header &header) const
{
    header.pointCount = mCount;
    std::copy(mByReturn, mByReturn + 15, header.pointsByReturn);
    if (mCount == 0)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        const Quantizer q{header.scale[axis], header.offset[axis]};
        header.min[axis] = q.dequantize(mMin[axis]);
        header.max[axis] = q.dequantize(mMax[axis]);
    }
}

FileWriter12::FileWriter12(const Header &header, bool compressed)
    : mHeader(header), mRecord(std::max<std::size_t>(header.recordLength, pointFormatSize(header.pointFormat)), '\0')
{
    mHeader.headerSize = HeaderSize12;
    mHeader.recordLength = static_cast<std::uint16_t>(mRecord.size());
    mHeader.compressed = compressed;
    std::uint32_t offset = HeaderSize12;
    if (compressed) {
        const laz::Info info = laz::writingInfo(mHeader.pointFormat, mHeader.recordLength);
        Vlr vlr;
        vlr.userId = laz::VlrUserId;
        vlr.recordId = laz::VlrRecordId;
        vlr.description = "LAZ point compression";
        vlr.data = laz::encodeVlr(info);
        offset += static_cast<std::uint32_t>(VlrHeaderSize + vlr.data.size());
        mVlrs.push_back(std::move(vlr));
        mEncoder = std::make_unique<laz::PointEncoder>(info, mHeader.recordLength);
    }
    mHeader.vlrCount = static_cast<std::uint32_t>(mVlrs.size());
    mHeader.offsetToPoints = offset;
}

FileWriter12::~FileWriter12() = default;

std::string FileWriter12::head() const
{
    std::string out = encodeHeader12(mHeader);
    for (const Vlr &vlr : mVlrs)
        out += encodeVlr(vlr);
    if (mEncoder) {
        char offset[8];
        put<std::uint64_t>(offset, mHeader.offsetToPoints + mEncoder->chunkTableOffset());
        out.append(offset, 8);
    }
    return out;
}

void FileWriter12::add(const Point &point)
{
    char *record = mRecord.data();
    encodePoint(point, mHeader.pointFormat, record);
    mInventory.add(point);
    if (mEncoder)
        mEncoder->add(record);
    else
        mPlain.insert(mPlain.end(), record, record + mRecord.size());
}

void FileWriter12::finish()
{
    if (mEncoder)
        mEncoder->finish();
    mInventory.apply(mHeader);
}

std::vector<std::uint8_t> &FileWriter12::pending() { return mEncoder ? mEncoder->pending() : mPlain; }

} // namespace las
