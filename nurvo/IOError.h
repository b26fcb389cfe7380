#pragma once

#include <exception>
#include <string>

namespace nurvo {

// The file-error exception of the dense-MVS library; thrown and copied by value.
class IOError : public std::exception
{
public:
    explicit IOError(std::string message) : mMessage(std::move(message)) {}

    const char *what() const noexcept override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

} // namespace nurvo
