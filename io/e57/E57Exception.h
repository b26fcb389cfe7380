#pragma once

#include <stdexcept>
#include <string>

namespace e57 {

// Error numbers of the e57 layer. 16 and 17 are fixed by the callers'
// messages; the rest are this layer's own.
enum ErrorCode {
    ErrorBadCVHeader = 1,          // compressed-vector section header malformed
    ErrorBadCVPacket = 2,          // data, index or empty packet malformed
    ErrorChildIndexOutOfBounds = 3,
    ErrorPathUndefined = 4,        // no child at the given name or path
    ErrorBadNodeDowncast = 5,      // node is of another type
    ErrorValueNotRepresentable = 6,// value does not fit the buffer or the field bounds
    ErrorConversionRequired = 7,   // buffer kind differs from the field and conversion is off
    ErrorBadBuffer = 8,            // buffer null, capacity 0, or capacities differ
    ErrorExpectingNumeric = 9,     // XML element text is not a number
    ErrorSetTwice = 10,            // a structure child set twice
    ErrorInternal = 11,
    ErrorBadXMLFormat = 12,        // XML tree does not describe an E57 element tree
    ErrorXMLParser = 13,           // the XML parser reported an error
    ErrorBadAPIArgument = 14,
    ErrorFileReadOnly = 15,        // write operation on a file opened for reading
    ErrorBadChecksum = 16,         // a page's CRC-32C does not match
    ErrorOpenFailed = 17,          // the file could not be opened or created
    ErrorBadFileSignature = 18,    // header signature, version or page size wrong
    ErrorBadFileLength = 19,       // a length or offset points outside the file
    ErrorReadFailed = 20,
    ErrorWriteFailed = 21,
    ErrorImageFileNotOpen = 22,
    ErrorNotImplemented = 23,      // a feature of the standard this layer does not read
    ErrorBadBlob = 24,             // blob section header malformed or read out of range
};

class E57Exception : public std::runtime_error {
public:
    E57Exception(ErrorCode code, const std::string &context)
        : std::runtime_error("e57 error " + std::to_string(int(code)) + ": " + context),
          code_(code), context_(context) {}
    ErrorCode errorCode() const noexcept { return code_; }
    const std::string &context() const noexcept { return context_; }

private:
    ErrorCode code_;
    std::string context_;
};

} // namespace e57
