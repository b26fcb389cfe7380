#include "camera/ExifMetadata.h"

#include "core/FileHandle.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

enum TiffType : std::uint16_t
{
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    SignedByte = 6,
    SignedRational = 10
};

// Bounds-checked reads of one EXIF payload in its byte order. Positions are
// payload offsets; every check is done in 64 bits so nothing wraps.
class ExifReader
{
public:
    ExifReader(const unsigned char *data, std::uint32_t size, bool littleEndian)
        : mData(data), mSize(size), mLittle(littleEndian)
    {
    }

    bool fits(std::uint64_t position, std::uint64_t bytes) const { return position + bytes <= mSize; }
    std::uint16_t u16(std::uint64_t p) const
    {
        return mLittle ? std::uint16_t(mData[p] | (mData[p + 1] << 8)) : std::uint16_t((mData[p] << 8) | mData[p + 1]);
    }
    std::uint32_t u32(std::uint64_t p) const
    {
        const std::uint32_t b0 = mData[p], b1 = mData[p + 1], b2 = mData[p + 2], b3 = mData[p + 3];
        return mLittle ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24)) : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
    }
    std::uint8_t byte(std::uint64_t p) const { return mData[p]; }
    const unsigned char *at(std::uint64_t p) const { return mData + p; }

private:
    const unsigned char *mData;
    std::uint32_t mSize;
    bool mLittle;
};

constexpr std::uint64_t kTiffStart = 6;

// One 12-byte IFD entry at payload position p.
struct Entry
{
    const ExifReader &reader;
    std::uint64_t p;

    std::uint16_t tag() const { return reader.u16(p); }
    std::uint16_t type() const { return reader.u16(p + 2); }
    std::uint32_t count() const { return reader.u32(p + 4); }
    std::uint64_t valueField() const { return p + 8; }
    bool isRational() const { return type() == Rational || type() == SignedRational; }
    bool isOneByte() const { return type() == Byte || type() == Ascii || type() == SignedByte; }

    std::uint16_t shortValue() const { return reader.u16(valueField()); }
    std::uint32_t longOrShort() const { return type() == Short ? reader.u16(valueField()) : reader.u32(valueField()); }
    bool isLongOrShort() const { return type() == Short || type() == Long; }

    // Reads rational number index (0-based); leaves target unchanged when it lies outside the payload.
    void rational(std::uint32_t index, double *target) const
    {
        const std::uint64_t position = kTiffStart + reader.u32(valueField()) + 8ull * index;
        if (!reader.fits(position, 8))
            return;
        const auto numerator = static_cast<std::int32_t>(reader.u32(position));
        const auto denominator = static_cast<std::int32_t>(reader.u32(position + 4));
        *target = denominator == 0 ? 0.0 : double(numerator) / double(denominator);
    }

    std::string text() const
    {
        const std::uint32_t n = count();
        std::string value;
        if (n <= 4) {
            value.assign(reinterpret_cast<const char *>(reader.at(valueField())), n);
        } else {
            const std::uint64_t position = kTiffStart + reader.u32(valueField());
            if (!reader.fits(position, n))
                return {};
            value.assign(reinterpret_cast<const char *>(reader.at(position)), n);
        }
        while (!value.empty() && value.back() == '\0')
            value.pop_back();
        return value;
    }
};

void readIfd0Entry(const Entry &e, ExifMetadata &m, std::uint32_t *exifOffset, std::uint32_t *gpsOffset)
{
    switch (e.tag()) {
    case 0x0100:
        if (e.isLongOrShort())
            m.imageWidth = e.longOrShort();
        break;
    case 0x0101:
        if (e.isLongOrShort())
            m.imageHeight = e.longOrShort();
        break;
    case 0x0102:
        if (e.type() == Short)
            m.bitsPerSample = e.shortValue();
        break;
    case 0x010E:
        if (e.type() == Ascii)
            m.imageDescription = e.text();
        break;
    case 0x010F:
        if (e.type() == Ascii)
            m.make = e.text();
        break;
    case 0x0110:
        if (e.type() == Ascii)
            m.model = e.text();
        break;
    case 0x0112:
        if (e.type() == Short)
            m.orientation = e.shortValue();
        break;
    case 0x011A:
        if (e.isRational())
            e.rational(0, &m.xResolution);
        break;
    case 0x011B:
        if (e.isRational())
            e.rational(0, &m.yResolution);
        break;
    case 0x0128:
        if (e.type() == Short)
            m.resolutionUnit = e.shortValue();
        break;
    case 0x0131:
        if (e.type() == Ascii)
            m.software = e.text();
        break;
    case 0x0132:
        if (e.type() == Ascii)
            m.dateTime = e.text();
        break;
    case 0x1001:
        if (e.isLongOrShort())
            m.relatedImageWidth = e.longOrShort();
        break;
    case 0x1002:
        if (e.isLongOrShort())
            m.relatedImageHeight = e.longOrShort();
        break;
    case 0x8298:
        if (e.type() == Ascii)
            m.copyright = e.text();
        break;
    case 0x8769:
        *exifOffset = e.reader.u32(e.valueField());
        break;
    case 0x8825:
        *gpsOffset = e.reader.u32(e.valueField());
        break;
    case 0xA405:
        if (e.type() == Short)
            m.focalLengthIn35mm = e.shortValue();
        else if (e.isRational())
            e.rational(0, &m.focalLengthIn35mm);
        break;
    default:
        break;
    }
}

void readExifEntry(const Entry &e, ExifMetadata &m)
{
    const auto rational = [&e](double *target) {
        if (e.isRational())
            e.rational(0, target);
    };
    const auto shortValue = [&e](std::uint16_t *target) {
        if (e.type() == Short)
            *target = e.shortValue();
    };
    const auto text = [&e](std::string *target) {
        if (e.type() == Ascii)
            *target = e.text();
    };
    switch (e.tag()) {
    case 0x829A: rational(&m.exposureTime); break;
    case 0x829D: rational(&m.fNumber); break;
    case 0x8827: shortValue(&m.isoSpeed); break;
    case 0x9003: text(&m.dateTimeOriginal); break;
    case 0x9004: text(&m.dateTimeDigitized); break;
    case 0x9201: rational(&m.shutterSpeedValue); break;
    case 0x9202: rational(&m.apertureValue); break;
    case 0x9203: rational(&m.brightnessValue); break;
    case 0x9204: rational(&m.exposureBiasValue); break;
    case 0x9206: rational(&m.subjectDistance); break;
    case 0x9207: shortValue(&m.meteringMode); break;
    case 0x9209: shortValue(&m.flash); break;
    case 0x920A: rational(&m.focalLength); break;
    case 0x9291: text(&m.subSecTimeOriginal); break;
    case 0xA002:
        if (e.isLongOrShort())
            m.imageWidth = e.longOrShort();
        break;
    case 0xA003:
        if (e.isLongOrShort())
            m.imageHeight = e.longOrShort();
        break;
    case 0xA20E: rational(&m.focalPlaneXResolution); break;
    case 0xA20F: rational(&m.focalPlaneYResolution); break;
    case 0xA210: shortValue(&m.focalPlaneResolutionUnit); break;
    case 0xA404: rational(&m.digitalZoomRatio); break;
    case 0xA405:
        if (e.type() == Short)
            m.focalLengthIn35mm = e.shortValue();
        else
            rational(&m.focalLengthIn35mm);
        break;
    case 0xA432:
        if (e.isRational() && e.count() >= 1) {
            e.rational(0, &m.lensShortestFocalLength);
            if (e.count() != 1)
                e.rational(1, &m.lensLongestFocalLength);
            if (e.count() >= 3)
                e.rational(2, &m.lensMinFNumberAtShortestFocal);
            if (e.count() >= 4)
                e.rational(3, &m.lensMinFNumberAtLongestFocal);
        }
        break;
    case 0xA433: text(&m.lensMake); break;
    case 0xA434: text(&m.lensModel); break;
    default:
        break;
    }
}

// The "%g" form of value (six significant digits) with a decimal point,
// whatever the process locale.
std::string shortestDecimal(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

void readGpsEntry(const Entry &e, ExifMetadata &m)
{
    const auto coordinate = [&e](ExifMetadata::Coordinate *c) {
        if (e.isRational() && e.count() == 3) {
            e.rational(0, &c->degrees);
            e.rational(1, &c->minutes);
            e.rational(2, &c->seconds);
        }
    };
    switch (e.tag()) {
    case 1:
        if (e.isOneByte())
            m.latitudeComponents.direction = static_cast<char>(e.reader.byte(e.valueField()));
        break;
    case 2: coordinate(&m.latitudeComponents); break;
    case 3:
        if (e.isOneByte())
            m.longitudeComponents.direction = static_cast<char>(e.reader.byte(e.valueField()));
        break;
    case 4: coordinate(&m.longitudeComponents); break;
    case 5:
        if (e.isOneByte())
            m.altitudeRef = static_cast<std::int8_t>(e.reader.byte(e.valueField()));
        break;
    case 6:
        if (e.isRational())
            e.rational(0, &m.altitude);
        break;
    case 7:
        if (e.isRational() && e.count() == 3) {
            double hms[3] = {0.0, 0.0, 0.0};
            for (std::uint32_t i = 0; i < 3; ++i)
                e.rational(i, &hms[i]);
            m.gpsTimeStamp = shortestDecimal(hms[0]) + ' ' + shortestDecimal(hms[1]) + ' ' + shortestDecimal(hms[2]);
        }
        break;
    case 11:
        if (e.isRational())
            e.rational(0, &m.gpsDop);
        break;
    case 18:
        if (e.type() == Ascii)
            m.gpsMapDatum = e.text();
        break;
    case 29:
        if (e.type() == Ascii)
            m.gpsDateStamp = e.text();
        break;
    case 30:
        if (e.type() == Short)
            m.gpsDifferential = e.shortValue();
        break;
    default:
        break;
    }
}

double composeCoordinate(const ExifMetadata::Coordinate &c, char negative, double current)
{
    if (c.degrees == ExifMetadata::kAbsent && c.minutes == 0.0 && c.seconds == 0.0)
        return current;
    const double value = c.degrees + c.minutes / 60.0 + c.seconds / 3600.0;
    return c.direction == negative ? -value : value;
}

// Reads the entry count of an IFD at payload position p and checks that
// p + 2 + 12 count + extra bytes lie inside the payload.
bool ifdEntries(const ExifReader &reader, std::uint64_t p, std::uint64_t extra, std::uint16_t *count)
{
    if (!reader.fits(p, 2))
        return false;
    *count = reader.u16(p);
    return reader.fits(p, 2 + 12ull * *count + extra);
}

} // namespace

ExifParseResult ExifMetadata::parseExifSegment(const unsigned char *payload, std::uint32_t n)
{
    if (!payload || n < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0)
        return ExifParseResult::AbsentData;
    if (n <= 13)
        return ExifParseResult::CorruptData;
    if (payload[6] == 'I' && payload[7] == 'I')
        littleEndian = true;
    else if (payload[6] == 'M' && payload[7] == 'M')
        littleEndian = false;
    else
        return ExifParseResult::UnknownByteOrder;
    const ExifReader reader(payload, n, littleEndian);
    if (reader.u16(8) != 42)
        return ExifParseResult::CorruptData;

    const std::uint64_t ifd0 = std::uint64_t(reader.u32(10)) + kTiffStart;
    std::uint16_t count = 0;
    // The IFD needs its count, its entries and the next-IFD offset.
    if (!ifdEntries(reader, ifd0, 4, &count))
        return ExifParseResult::CorruptData;
    std::uint32_t exifOffset = 0, gpsOffset = 0;
    bool hasExif = false, hasGps = false;
    for (std::uint16_t i = 0; i < count; ++i) {
        const Entry entry{reader, ifd0 + 2 + 12ull * i};
        hasExif = hasExif || entry.tag() == 0x8769;
        hasGps = hasGps || entry.tag() == 0x8825;
        readIfd0Entry(entry, *this, &exifOffset, &gpsOffset);
    }

    const std::uint64_t exif = std::uint64_t(exifOffset) + kTiffStart;
    if (hasExif && reader.fits(exif, 4)) {
        if (!ifdEntries(reader, exif, 4, &count))
            return ExifParseResult::CorruptData;
        for (std::uint16_t i = 0; i < count; ++i)
            readExifEntry(Entry{reader, exif + 2 + 12ull * i}, *this);
    }

    const std::uint64_t gps = std::uint64_t(gpsOffset) + kTiffStart;
    if (!hasGps || !reader.fits(gps, 4))
        return ExifParseResult::Success;
    if (!ifdEntries(reader, gps, 4, &count))
        return ExifParseResult::CorruptData;
    for (std::uint16_t i = 0; i < count; ++i)
        readGpsEntry(Entry{reader, gps + 2 + 12ull * i}, *this);
    latitude = composeCoordinate(latitudeComponents, 'S', latitude);
    longitude = composeCoordinate(longitudeComponents, 'W', longitude);
    if (altitude != kAbsent && altitudeRef == 1)
        altitude = -altitude;
    return ExifParseResult::Success;
}

ExifParseResult ExifMetadata::parseJpeg(const unsigned char *data, std::uint32_t length)
{
    if (!data || length < 16)
        return ExifParseResult::AbsentData;
    if (data[0] != 0xFF || data[1] != 0xD8)
        return ExifParseResult::NotJpeg;
    bool exifDone = false, xmpDone = false;
    const auto endedEarly = [&exifDone] { return exifDone ? ExifParseResult::Success : ExifParseResult::NotJpeg; };
    std::uint64_t pos = 2;
    while (pos < length) {
        while (pos < length && data[pos] != 0xFF)
            ++pos;
        while (pos < length && data[pos] == 0xFF)
            ++pos;
        if (pos >= length)
            break;
        const unsigned char marker = data[pos++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (marker == 0xD9 || marker == 0xDA)
            break;
        if (pos + 2 > length)
            return endedEarly();
        const std::uint32_t segment = (std::uint32_t(data[pos]) << 8) | data[pos + 1];
        if (marker == 0xE1) {
            // The payload ends at the end of the data whatever its declared length.
            const std::uint64_t declared = segment >= 2 ? segment - 2 : 0;
            const auto payloadLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(declared, length - pos - 2));
            const unsigned char *payload = data + pos + 2;
            const ExifParseResult exif = parseExifSegment(payload, payloadLength);
            if (exif == ExifParseResult::Success) {
                exifDone = true;
                if (xmpDone)
                    return ExifParseResult::Success;
            } else if (exif == ExifParseResult::AbsentData) {
                const ExifParseResult xmp = parseXmpSegment(payload, payloadLength);
                if (xmp == ExifParseResult::Success) {
                    xmpDone = true;
                    if (exifDone)
                        return ExifParseResult::Success;
                } else if (xmp != ExifParseResult::NotXmp) {
                    return exifDone ? ExifParseResult::Success : xmp;
                }
            } else {
                return exifDone ? ExifParseResult::Success : exif;
            }
        }
        pos += segment;
        if (pos > length)
            return endedEarly();
    }
    return exifDone ? ExifParseResult::Success : ExifParseResult::AbsentData;
}

ExifMetadata readExifMetadata(const QString &path, bool *ok)
{
    ExifMetadata metadata;
    if (!QFileInfo::exists(path)) {
        if (ok)
            *ok = false;
        return metadata;
    }
    ExifParseResult result = ExifParseResult::NotJpeg;
    {
        const FileHandle file = openFile(path, QStringLiteral("rb"));
        if (!file.isOpen())
            throw std::runtime_error("Can't open file.");
        std::FILE *stream = file.get();
        if (std::fseek(stream, 0, SEEK_END) != 0)
            throw std::runtime_error("Can't read file.");
        const long size = std::ftell(stream);
        std::rewind(stream);
        if (size < 0)
            throw std::runtime_error("Can't read file.");
        // The scan takes 32-bit lengths: larger files are not scanned.
        if (std::uint64_t(size) < std::numeric_limits<std::uint32_t>::max()) {
            std::vector<unsigned char> buffer(static_cast<std::size_t>(size));
            if (std::fread(buffer.data(), 1, buffer.size(), stream) != buffer.size())
                throw std::runtime_error("Can't read file.");
            result = metadata.parseJpeg(buffer.data(), static_cast<std::uint32_t>(size));
        }
    }
    if (ok)
        *ok = result == ExifParseResult::Success || result == ExifParseResult::AbsentData;
    metadata.make = metadata.make.substr(0, metadata.make.find('\0'));
    metadata.model = metadata.model.substr(0, metadata.model.find('\0'));
    if (result != ExifParseResult::Success || metadata.imageWidth == 0 || metadata.imageHeight == 0) {
        const QSize size = QImageReader(path).size();
        if (size.width() >= 0 && size.height() >= 0) {
            metadata.imageWidth = static_cast<std::uint32_t>(size.width());
            metadata.imageHeight = static_cast<std::uint32_t>(size.height());
        }
    }
    return metadata;
}
