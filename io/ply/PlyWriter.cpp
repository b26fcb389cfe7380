#include "io/ply/PlyWriter.h"

#include "io/ply/PlyScalars.h"

#include <charconv>

#include <QIODevice>

namespace ply {

namespace {

constexpr std::size_t kFlushSize = 1 << 20;

const char *formatName(Format format)
{
    switch (format) {
    case Format::Ascii: return "ascii";
    case Format::BinaryLittleEndian: return "binary_little_endian";
    case Format::BinaryBigEndian: return "binary_big_endian";
    }
    return "ascii";
}

} // namespace

Writer::Writer(QIODevice &device, Format format) : mDevice(device)
{
    mHeader.format = format;
    mSwap = detail::needsSwap(format);
    mBuffer.reserve(kFlushSize + 64);
}

Writer::~Writer() = default;

void Writer::addComment(const std::string &text)
{
    mHeader.comments.push_back(text);
}

void Writer::addObjInfo(const std::string &text)
{
    mHeader.objInfo.push_back(text);
}

void Writer::addElement(const std::string &name, std::uint64_t count)
{
    if (mHeaderWritten)
        throw WriteError("element declared after the header");
    Element element;
    element.name = name;
    element.count = count;
    mHeader.elements.push_back(element);
}

void Writer::addProperty(const std::string &name, Type type)
{
    if (mHeaderWritten || mHeader.elements.empty())
        throw WriteError("property declared outside an element");
    Property property;
    property.name = name;
    property.type = type;
    mHeader.elements.back().properties.push_back(property);
}

void Writer::addListProperty(const std::string &name, Type countType, Type itemType)
{
    if (mHeaderWritten || mHeader.elements.empty() || !isIntegral(countType))
        throw WriteError("bad list property declaration");
    Property property;
    property.name = name;
    property.type = itemType;
    property.isList = true;
    property.countType = countType;
    mHeader.elements.back().properties.push_back(property);
}

void Writer::writeHeader()
{
    std::string text = "ply\nformat ";
    text += formatName(mHeader.format);
    text += " 1.0\n";
    for (const std::string &comment : mHeader.comments)
        text += "comment " + comment + "\n";
    for (const std::string &info : mHeader.objInfo)
        text += "obj_info " + info + "\n";
    for (const Element &element : mHeader.elements) {
        text += "element " + element.name + " " + std::to_string(element.count) + "\n";
        for (const Property &property : element.properties) {
            text += "property ";
            if (property.isList) {
                text += "list ";
                text += typeName(property.countType);
                text += " ";
            }
            text += typeName(property.type);
            text += " " + property.name + "\n";
        }
    }
    text += "end_header\n";
    mBuffer.insert(mBuffer.end(), text.begin(), text.end());
    mHeaderWritten = true;
    mElement = 0;
    mInstance = 0;
    mProperty = 0;
    mListLeft = -1;
    // Skip elements that carry no values.
    while (mElement < mHeader.elements.size() &&
           (mHeader.elements[mElement].count == 0 || mHeader.elements[mElement].properties.empty()))
        ++mElement;
}

void Writer::write(double value)
{
    if (!mHeaderWritten || mElement >= mHeader.elements.size())
        throw WriteError("value beyond the declared data");
    const Property &property = mHeader.elements[mElement].properties[mProperty];
    Type type = property.type;
    bool last = false;
    if (property.isList && mListLeft < 0) {
        type = property.countType;
        const auto count = detail::toIntegral<std::int64_t>(value);
        if (count < 0 || static_cast<double>(count) != value)
            throw WriteError("bad list count");
        mListLeft = count;
        last = count == 0 && mProperty + 1 == mHeader.elements[mElement].properties.size();
    } else {
        if (property.isList)
            --mListLeft;
        last = mProperty + 1 == mHeader.elements[mElement].properties.size() && (!property.isList || mListLeft == 0);
    }
    if (mHeader.format == Format::Ascii) {
        appendText(value, type, last);
    } else {
        const std::size_t at = mBuffer.size();
        mBuffer.resize(at + typeSize(type));
        detail::encode(type, value, mBuffer.data() + at, mSwap);
    }
    if (!property.isList || mListLeft == 0)
        moveToNextProperty();
    if (mBuffer.size() >= kFlushSize)
        flush();
}

void Writer::moveToNextProperty()
{
    mListLeft = -1;
    if (++mProperty < mHeader.elements[mElement].properties.size())
        return;
    mProperty = 0;
    if (++mInstance < mHeader.elements[mElement].count)
        return;
    mInstance = 0;
    ++mElement;
    while (mElement < mHeader.elements.size() &&
           (mHeader.elements[mElement].count == 0 || mHeader.elements[mElement].properties.empty()))
        ++mElement;
}

void Writer::appendText(double value, Type type, bool last)
{
    char text[64];
    char *const end = text + sizeof(text);
    std::to_chars_result result{};
    switch (type) {
    case Type::Int8: result = std::to_chars(text, end, detail::toIntegral<std::int8_t>(value)); break;
    case Type::UInt8: result = std::to_chars(text, end, detail::toIntegral<std::uint8_t>(value)); break;
    case Type::Int16: result = std::to_chars(text, end, detail::toIntegral<std::int16_t>(value)); break;
    case Type::UInt16: result = std::to_chars(text, end, detail::toIntegral<std::uint16_t>(value)); break;
    case Type::Int32: result = std::to_chars(text, end, detail::toIntegral<std::int32_t>(value)); break;
    case Type::UInt32: result = std::to_chars(text, end, detail::toIntegral<std::uint32_t>(value)); break;
    case Type::Float32:
        result = std::to_chars(text, end, static_cast<float>(value), std::chars_format::general, 6);
        break;
    case Type::Float64: result = std::to_chars(text, end, value, std::chars_format::general, 15); break;
    }
    mBuffer.insert(mBuffer.end(), text, result.ptr);
    mBuffer.push_back(last ? '\n' : ' ');
}

void Writer::finish()
{
    if (!mHeaderWritten)
        writeHeader();
    if (mElement < mHeader.elements.size())
        throw WriteError("fewer values than declared");
    flush();
}

void Writer::flush()
{
    const char *data = mBuffer.data();
    qint64 left = static_cast<qint64>(mBuffer.size());
    while (left > 0) {
        const qint64 written = mDevice.write(data, left);
        if (written <= 0)
            throw WriteError("write failed");
        data += written;
        left -= written;
    }
    mBuffer.clear();
}

} // namespace ply
