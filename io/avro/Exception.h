#pragma once

#include <stdexcept>
#include <string>

namespace avro {

// Error of schema compilation, encoding, decoding or resolution.
class Exception : public virtual std::runtime_error
{
public:
    explicit Exception(const std::string &message)
        : std::runtime_error(message)
    {
    }
};

} // namespace avro
