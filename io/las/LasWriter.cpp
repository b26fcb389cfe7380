#include "io/las/LasWriter.h"

#include "io/las/LasBytes.h"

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
    put<std::uint32_t>(raw + 96, HeaderSize12);
    put<std::uint32_t>(raw + 100, 0);
    raw[104] = static_cast<char>(h.pointFormat);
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

} // namespace las
