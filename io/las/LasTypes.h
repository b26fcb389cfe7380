#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The ASPRS LAS format, versions 1.0 to 1.4, without compression. The layer
// knows nothing of the program's data objects: it reads and writes headers,
// variable-length records and point records.
namespace las {

// A file that is not LAS, or whose declared sizes do not fit its bytes. The
// message names the record and the byte offset.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A read or write of the file itself failed.
class IoError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Bytes of the public header block by minor version (1.0-1.2, 1.3, 1.4).
constexpr std::uint16_t HeaderSize12 = 227;
constexpr std::uint16_t HeaderSize13 = 235;
constexpr std::uint16_t HeaderSize14 = 375;
constexpr int VlrHeaderSize = 54;
constexpr int EvlrHeaderSize = 60;

struct Header
{
    std::uint16_t fileSourceId = 0;
    std::uint16_t globalEncoding = 0;
    std::uint8_t guid[16] = {};
    std::uint8_t versionMajor = 1;
    std::uint8_t versionMinor = 2;
    std::string systemIdentifier;
    std::string generatingSoftware;
    std::uint16_t creationDay = 0;
    std::uint16_t creationYear = 0;
    std::uint16_t headerSize = HeaderSize12;
    std::uint32_t offsetToPoints = HeaderSize12;
    std::uint32_t vlrCount = 0;
    // Bits 0-5; bit 7 marks compressed (LAZ) point data.
    std::uint8_t pointFormat = 0;
    bool compressed = false;
    std::uint16_t recordLength = 20;
    std::uint64_t pointCount = 0;
    // Points by return 1 to 15 (1 to 5 before LAS 1.4).
    std::uint64_t pointsByReturn[15] = {};
    double scale[3] = {0.01, 0.01, 0.01};
    double offset[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    double min[3] = {0, 0, 0};
    std::uint64_t waveformStart = 0;
    std::uint64_t evlrStart = 0;
    std::uint32_t evlrCount = 0;

    bool hasGpsTime() const { return pointFormat == 1 || pointFormat >= 3; }
    bool hasRgb() const { return pointFormat == 2 || pointFormat == 3 || pointFormat == 5 || pointFormat >= 7; }
};

// A variable-length record, or an extended one (LAS 1.4) when extended is set.
struct Vlr
{
    std::string userId;
    std::uint16_t recordId = 0;
    std::string description;
    std::vector<char> data;
    bool extended = false;
};

// One point record. The classification is the raw byte: in formats 0-5 its
// bits 5-7 are the synthetic, key-point and withheld flags.
struct Point
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::uint16_t intensity = 0;
    std::uint8_t returnNumber = 0;
    std::uint8_t numberOfReturns = 0;
    bool scanDirection = false;
    bool edgeOfFlightLine = false;
    // Formats 6-10: synthetic, key-point, withheld, overlap bits; scanner channel.
    std::uint8_t classFlags = 0;
    std::uint8_t scannerChannel = 0;
    std::uint8_t classification = 0;
    // Degrees in formats 0-5; units of 0.006 degrees in formats 6-10.
    std::int16_t scanAngle = 0;
    std::uint8_t userData = 0;
    std::uint16_t pointSourceId = 0;
    double gpsTime = 0;
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t nir = 0;
};

// Bytes of the fields of point format f (0-10), 0 for an unknown format.
int pointFormatSize(int format);
// Minimum header size of a minor version.
std::uint16_t minimumHeaderSize(int versionMinor);

} // namespace las
