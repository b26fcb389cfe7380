#include "nurvo/FusedPointFile.h"

#include "nurvo/CompressedPoint.h"
#include "nurvo/IOError.h"
#include "nurvo/ProgressIncrementor.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

constexpr std::uint64_t kFusedRecord = 36;

std::uint64_t readCount(const char *bytes)
{
    std::uint64_t count = 0;
    for (int i = 7; i >= 0; --i)
        count = (count << 8) | static_cast<unsigned char>(bytes[i]);
    return count;
}

void countBytes(std::uint64_t count, char *bytes)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((count >> (8 * i)) & 0xFFu);
}

// Opens path for reading and returns its record count after checking that
// exactly count records of recordSize follow; false on any mismatch.
bool openCounted(const std::string &path, std::uint64_t recordSize, std::ifstream &in, std::uint64_t &count)
{
    in.open(path, std::ios::binary);
    if (!in.is_open()) {
        std::cerr << "error opening file: " << path << std::endl;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0);
    char header[8];
    if (length < 8 || !in.read(header, 8))
        return false;
    count = readCount(header);
    const std::uint64_t body = static_cast<std::uint64_t>(length) - 8;
    return count <= body / recordSize && count * recordSize == body;
}

void writeRecord(const Point &point, char *out)
{
    std::memcpy(out, point.position, 12);
    std::memcpy(out + 12, point.normal, 12);
    std::memcpy(out + 24, &point.scale, 4);
    std::memcpy(out + 28, &point.viewIndex, 4);
    out[32] = static_cast<char>(point.red);
    out[33] = static_cast<char>(point.green);
    out[34] = static_cast<char>(point.blue);
    out[35] = 0;
}

Point readRecord(const char *in)
{
    Point point;
    std::memcpy(point.position, in, 12);
    std::memcpy(point.normal, in + 12, 12);
    std::memcpy(&point.scale, in + 24, 4);
    std::memcpy(&point.viewIndex, in + 28, 4);
    point.red = static_cast<std::uint8_t>(in[32]);
    point.green = static_cast<std::uint8_t>(in[33]);
    point.blue = static_cast<std::uint8_t>(in[34]);
    return point;
}

} // namespace

std::vector<Point> readCellPoints(const std::string &path)
{
    std::ifstream in;
    std::uint64_t count = 0;
    if (!openCounted(path, sizeof(CompressedPoint), in, count))
        throw nurvo::IOError("Failed reading file");
    std::vector<CompressedPoint> records(count);
    if (!in.read(reinterpret_cast<char *>(records.data()), static_cast<std::streamsize>(count * sizeof(CompressedPoint))))
        throw nurvo::IOError("Failed reading file");
    std::vector<Point> points;
    points.reserve(records.size());
    for (const CompressedPoint &record : records)
        points.push_back(expandPoint(record));
    return points;
}

void createFusedPointFile(const std::string &path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        std::cerr << "error opening file: " << path << std::endl;
        throw nurvo::IOError("Could not write to file");
    }
    char bytes[8];
    countBytes(0, bytes);
    out.write(bytes, 8);
    out.close();
    if (out.fail()) {
        std::cerr << "Failed saving points to file: " << path << std::endl;
        throw nurvo::IOError("Could not write to file");
    }
}

void appendPoints(const std::string &path, AbstractProgress *progress, std::unique_ptr<std::vector<Point>> points)
{
    ProgressIncrementor step(progress, 1);
    if (!points)
        return;
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file.is_open()) {
        std::cerr << "error opening file: " << path << std::endl;
        throw nurvo::IOError("Could not write to file");
    }
    char bytes[8] = {};
    std::uint64_t count = 0;
    if (file.read(bytes, 8))
        count = readCount(bytes);
    file.clear();
    countBytes(count + points->size(), bytes);
    file.seekp(0);
    file.write(bytes, 8);
    std::vector<char> block(points->size() * kFusedRecord);
    for (std::size_t i = 0; i < points->size(); ++i)
        writeRecord((*points)[i], block.data() + i * kFusedRecord);
    file.seekp(0, std::ios::end);
    file.write(block.data(), static_cast<std::streamsize>(block.size()));
    file.close();
    if (file.fail())
        throw nurvo::IOError("Could not write to file");
}

std::vector<Point> readFusedPoints(const std::string &path)
{
    std::ifstream in;
    std::uint64_t count = 0;
    if (!openCounted(path, kFusedRecord, in, count))
        throw nurvo::IOError("Failed reading file " + path);
    std::vector<char> block(count * kFusedRecord);
    if (!in.read(block.data(), static_cast<std::streamsize>(block.size())))
        throw nurvo::IOError("Failed reading file " + path);
    std::vector<Point> points;
    points.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i)
        points.push_back(readRecord(block.data() + i * kFusedRecord));
    return points;
}
