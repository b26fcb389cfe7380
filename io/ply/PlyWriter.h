#pragma once

#include "io/ply/PlyTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

namespace ply {

// Writes a PLY file to a device open for writing: declare the header, write
// it, then every value of the body in header order, then finish. Text mode
// prints doubles like "%.15g", floats like "%.6g" and integers in decimal,
// whatever the process locale. Throws WriteError when the device refuses
// bytes or a value does not fit the declared layout.
class Writer
{
public:
    Writer(QIODevice &device, Format format);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void addComment(const std::string &text);
    void addObjInfo(const std::string &text);
    void addElement(const std::string &name, std::uint64_t count);
    void addProperty(const std::string &name, Type type);
    void addListProperty(const std::string &name, Type countType, Type itemType);
    const Header &header() const { return mHeader; }

    void writeHeader();
    // The next value, converted to its property's type (integers truncated
    // toward zero and clamped). For a list property, the count comes first.
    void write(double value);
    // Flushes the buffered bytes; throws WriteError unless every declared value was written.
    void finish();

private:
    void moveToNextProperty();
    void appendText(double value, Type type, bool last);
    void flush();

    QIODevice &mDevice;
    Header mHeader;
    std::vector<char> mBuffer;
    bool mSwap = false;
    bool mHeaderWritten = false;
    // The cursor: element, instance, property and the list values still due.
    std::size_t mElement = 0;
    std::uint64_t mInstance = 0;
    std::size_t mProperty = 0;
    std::int64_t mListLeft = -1;
};

} // namespace ply
