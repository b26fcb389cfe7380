#include "io/ply/PlyReader.h"

#include "io/ply/PlyScalars.h"

#include <charconv>
#include <cstring>
#include <sstream>
#include <string_view>

#include <QIODevice>

namespace ply {

namespace {

constexpr std::size_t kChunk = 1 << 20;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> splitWords(const std::string &line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

std::uint64_t parseCount(const std::string &text)
{
    std::uint64_t count = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, count);
    if (ec != std::errc() || ptr != end)
        throw HeaderError("bad element count: " + text);
    return count;
}

Type parseType(const std::string &name)
{
    Type type;
    if (!typeFromName(name, type))
        throw HeaderError("unknown property type: " + name);
    return type;
}

} // namespace

// Buffered bytes of the device, with refills that keep unread bytes.
class Reader::Input
{
public:
    explicit Input(QIODevice &device) : mDevice(device) { mBuffer.resize(kChunk); }

    // Makes n bytes available from pos(); false at the end of the data.
    bool ensure(std::size_t n)
    {
        while (mEnd - mPos < n) {
            if (mEof)
                return false;
            refill(n);
        }
        return true;
    }
    const char *pos() const { return mBuffer.data() + mPos; }
    // Bytes still to come: buffered plus unread on the device; -1 when unknown.
    qint64 remaining() const
    {
        if (mDevice.isSequential())
            return -1;
        return static_cast<qint64>(mEnd - mPos) + (mDevice.size() - mDevice.pos());
    }
    void advance(std::size_t n) { mPos += n; }

    // Skips n bytes; false when the data ends first.
    bool skip(std::uint64_t n)
    {
        while (n > 0) {
            if (mPos == mEnd && !ensure(1))
                return false;
            const std::uint64_t take = std::min<std::uint64_t>(n, mEnd - mPos);
            mPos += take;
            n -= take;
        }
        return true;
    }

    // The next white-space separated word; empty at the end of the data.
    std::string_view word()
    {
        for (;;) {
            while (mPos < mEnd && isSpace(mBuffer[mPos]))
                ++mPos;
            if (mPos < mEnd || !ensure(1))
                break;
        }
        std::size_t length = 0;
        for (;;) {
            while (mPos + length < mEnd && !isSpace(mBuffer[mPos + length]))
                ++length;
            if (mPos + length < mEnd || mEof)
                break;
            if (length + 1 > kChunk)
                throw DataError("value too long");
            refill(length + 1);
        }
        std::string_view result(mBuffer.data() + mPos, length);
        mPos += length;
        return result;
    }

    // The next line without its line end; false at the end of the data.
    bool line(std::string &out)
    {
        out.clear();
        for (;;) {
            if (mPos == mEnd && !ensure(1))
                return !out.empty();
            const char *begin = mBuffer.data() + mPos;
            const void *newline = std::memchr(begin, '\n', mEnd - mPos);
            if (newline) {
                const std::size_t n = static_cast<const char *>(newline) - begin;
                out.append(begin, n);
                mPos += n + 1;
                if (!out.empty() && out.back() == '\r')
                    out.pop_back();
                return true;
            }
            out.append(begin, mEnd - mPos);
            mPos = mEnd;
            if (out.size() > kChunk)
                throw HeaderError("header line too long");
        }
    }

private:
    // Moves the unread bytes to the front and reads more, at least wanted in all when possible.
    void refill(std::size_t wanted)
    {
        const std::size_t unread = mEnd - mPos;
        if (mPos > 0) {
            std::memmove(mBuffer.data(), mBuffer.data() + mPos, unread);
            mPos = 0;
            mEnd = unread;
        }
        if (mBuffer.size() < wanted)
            mBuffer.resize(wanted);
        const qint64 got = mDevice.read(mBuffer.data() + mEnd, static_cast<qint64>(mBuffer.size() - mEnd));
        if (got <= 0)
            mEof = true;
        else
            mEnd += static_cast<std::size_t>(got);
    }

    QIODevice &mDevice;
    std::vector<char> mBuffer;
    std::size_t mPos = 0;
    std::size_t mEnd = 0;
    bool mEof = false;
};

Reader::Reader(QIODevice &device) : mInput(std::make_unique<Input>(device))
{
    readHeader();
    mHandlers.resize(mHeader.elements.size());
    mSwap = detail::needsSwap(mHeader.format);
}

Reader::~Reader() = default;

void Reader::readHeader()
{
    std::string line;
    if (!mInput->line(line) || splitWords(line) != std::vector<std::string>{"ply"})
        throw HeaderError("not a PLY file");
    bool haveFormat = false;
    for (;;) {
        if (!mInput->line(line))
            throw HeaderError("header without end_header");
        const std::vector<std::string> words = splitWords(line);
        if (words.empty())
            continue;
        const std::string &keyword = words[0];
        if (keyword == "end_header")
            break;
        if (keyword == "comment" || keyword == "obj_info") {
            const std::size_t start = line.find(keyword) + keyword.size();
            std::string text = start < line.size() ? line.substr(start + 1) : std::string();
            (keyword == "comment" ? mHeader.comments : mHeader.objInfo).push_back(text);
        } else if (keyword == "format") {
            if (words.size() != 3 || words[2] != "1.0")
                throw HeaderError("unsupported format line: " + line);
            if (words[1] == "ascii")
                mHeader.format = Format::Ascii;
            else if (words[1] == "binary_little_endian")
                mHeader.format = Format::BinaryLittleEndian;
            else if (words[1] == "binary_big_endian")
                mHeader.format = Format::BinaryBigEndian;
            else
                throw HeaderError("unsupported format: " + words[1]);
            haveFormat = true;
        } else if (keyword == "element") {
            if (words.size() != 3)
                throw HeaderError("bad element line: " + line);
            Element element;
            element.name = words[1];
            element.count = parseCount(words[2]);
            mHeader.elements.push_back(element);
        } else if (keyword == "property") {
            if (mHeader.elements.empty())
                throw HeaderError("property before any element");
            Property property;
            if (words.size() == 5 && words[1] == "list") {
                property.isList = true;
                property.countType = parseType(words[2]);
                property.type = parseType(words[3]);
                property.name = words[4];
                if (!isIntegral(property.countType))
                    throw HeaderError("list count of a floating type: " + line);
            } else if (words.size() == 3) {
                property.type = parseType(words[1]);
                property.name = words[2];
            } else {
                throw HeaderError("bad property line: " + line);
            }
            mHeader.elements.back().properties.push_back(property);
        } else {
            throw HeaderError("unknown header line: " + line);
        }
    }
    if (!haveFormat)
        throw HeaderError("header without format line");
}

std::uint64_t Reader::onElement(const std::string &element, RecordHandler handler)
{
    const int index = mHeader.find(element);
    if (index < 0)
        return 0;
    mHandlers[index] = std::move(handler);
    return mHeader.elements[index].count;
}

void Reader::checkSizes()
{
    const qint64 remaining = mInput->remaining();
    if (remaining < 0)
        return;
    // The fewest bytes the declared instances can take: every value at least
    // its binary size, or one character and a separator in text.
    long double needed = 0;
    for (const Element &element : mHeader.elements) {
        std::size_t perInstance = 0;
        for (const Property &property : element.properties) {
            perInstance += mHeader.format == Format::Ascii ? 2
                                                            : typeSize(property.isList ? property.countType
                                                                                       : property.type);
        }
        needed += static_cast<long double>(element.count) * perInstance;
    }
    if (mHeader.format == Format::Ascii && needed > 0)
        needed -= 1;
    if (needed > static_cast<long double>(remaining))
        throw DataError("the data is shorter than the header declares");
}

void Reader::read()
{
    checkSizes();
    for (std::size_t e = 0; e < mHeader.elements.size(); ++e) {
        const RecordHandler *handler = mHandlers[e] ? &mHandlers[e] : nullptr;
        readElement(mHeader.elements[e], handler);
    }
}

void Reader::readElement(const Element &element, const RecordHandler *handler)
{
    if (element.count == 0 || element.properties.empty())
        return;
    if (mHeader.format != Format::Ascii && !element.hasLists()) {
        readBinaryFixed(element, handler);
        return;
    }
    Record record;
    record.mScalars.resize(element.properties.size());
    record.mLists.resize(element.properties.size());
    for (std::uint64_t i = 0; i < element.count; ++i) {
        readRecord(element, record);
        if (handler)
            (*handler)(i, record);
    }
}

void Reader::readBinaryFixed(const Element &element, const RecordHandler *handler)
{
    const std::size_t size = element.recordSize();
    if (!handler) {
        if (!mInput->skip(element.count * size))
            throw DataError("file ends inside element " + element.name);
        return;
    }
    Record record;
    record.mScalars.resize(element.properties.size());
    record.mLists.resize(element.properties.size());
    std::vector<std::size_t> offsets;
    std::size_t offset = 0;
    for (const Property &property : element.properties) {
        offsets.push_back(offset);
        offset += typeSize(property.type);
    }
    const std::size_t n = element.properties.size();
    for (std::uint64_t i = 0; i < element.count; ++i) {
        if (!mInput->ensure(size))
            throw DataError("file ends inside element " + element.name);
        const char *bytes = mInput->pos();
        for (std::size_t p = 0; p < n; ++p)
            record.mScalars[p] = detail::decode(element.properties[p].type, bytes + offsets[p], mSwap);
        mInput->advance(size);
        (*handler)(i, record);
    }
}

void Reader::readRecord(const Element &element, Record &record)
{
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
        const Property &property = element.properties[p];
        if (!property.isList) {
            record.mScalars[p] = readScalar(property.type);
            continue;
        }
        const double count = readScalar(property.countType);
        if (count < 0 || count != static_cast<double>(static_cast<std::uint64_t>(count)))
            throw DataError("bad list count in element " + element.name);
        record.mScalars[p] = count;
        // Grown value by value, so a garbage count meets the end of the data
        // before it can claim memory.
        std::vector<double> &list = record.mLists[p];
        list.clear();
        for (double k = 0; k < count; ++k)
            list.push_back(readScalar(property.type));
    }
}

double Reader::readScalar(Type type)
{
    if (mHeader.format != Format::Ascii) {
        const std::size_t size = typeSize(type);
        if (!mInput->ensure(size))
            throw DataError("file ends inside the data");
        const double value = detail::decode(type, mInput->pos(), mSwap);
        mInput->advance(size);
        return value;
    }
    const std::string_view word = mInput->word();
    if (word.empty())
        throw DataError("file ends inside the data");
    double value = 0.0;
    const char *begin = word.data();
    if (*begin == '+' && word.size() > 1)
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, word.data() + word.size(), value);
    if (ec != std::errc() || ptr != word.data() + word.size())
        throw DataError("bad value: " + std::string(word));
    return value;
}

} // namespace ply
