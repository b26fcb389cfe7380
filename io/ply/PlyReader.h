#pragma once

#include "io/ply/PlyTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIODevice;

namespace ply {

// The values of one element instance, in the element's property order.
class Record
{
public:
    // Scalar property p; for a list property its count.
    double value(std::size_t p) const { return mScalars[p]; }
    std::size_t listSize(std::size_t p) const { return mLists[p].size(); }
    double listValue(std::size_t p, std::size_t k) const { return mLists[p][k]; }
    const std::vector<double> &list(std::size_t p) const { return mLists[p]; }

private:
    friend class Reader;
    std::vector<double> mScalars;
    std::vector<std::vector<double>> mLists;
};

// Called once per instance of an element, in file order. A handler may throw;
// the exception leaves read() (throw DataError to reject a value).
using RecordHandler = std::function<void(std::uint64_t instance, const Record &record)>;

// Reads a PLY file from a device open for reading: the header at once, the
// body on read(). Elements without a handler are skipped.
class Reader
{
public:
    // Reads the header; throws HeaderError when it is not a valid PLY header.
    explicit Reader(QIODevice &device);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    const Header &header() const { return mHeader; }
    // Registers handler for the element; returns its instance count, 0 when
    // the file has no such element (the handler is then never called).
    std::uint64_t onElement(const std::string &element, RecordHandler handler);
    // Reads the body; throws DataError for short data or a value that does
    // not parse (data too short for the declared counts fails before any
    // handler runs). Bytes after the last element are ignored.
    void read();

private:
    class Input;

    void readHeader();
    void checkSizes();
    void readElement(const Element &element, const RecordHandler *handler);
    void readBinaryFixed(const Element &element, const RecordHandler *handler);
    void readRecord(const Element &element, Record &record);
    double readScalar(Type type);

    std::unique_ptr<Input> mInput;
    Header mHeader;
    std::vector<RecordHandler> mHandlers;
    bool mSwap = false;
};

} // namespace ply
