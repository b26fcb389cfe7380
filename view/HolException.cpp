#include "view/HolException.h"

HolException::HolException(const char *message)
    : mMessage(message != nullptr ? message : "")
{
}

const char *HolException::what() const noexcept
{
    return mMessage.c_str();
}

void HolException::raise() const
{
    throw HolException(*this);
}

HolException *HolException::clone() const
{
    return new HolException(*this);
}
