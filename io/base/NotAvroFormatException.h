#pragma once

#include <stdexcept>

namespace HolmvarenAvro {

// The file does not start with the container magic. Not an avro::Exception,
// so handlers of Avro errors let it pass.
class NotAvroFormatException : public virtual std::runtime_error
{
public:
    NotAvroFormatException()
        : std::runtime_error("Korvenda Avro format error")
    {
    }
};

} // namespace HolmvarenAvro
