#include "io/e57/SourceDestBuffer.h"

#include "io/e57/E57Exception.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace e57 {
namespace {

template <typename T> T load(const char *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void storeInt(char *p, int64_t v, const std::string &path) {
    if (v < int64_t(std::numeric_limits<T>::min()) ||
        (v > 0 && uint64_t(v) > uint64_t(std::numeric_limits<T>::max())))
        throw E57Exception(ErrorValueNotRepresentable, path + ": " + std::to_string(v));
    const T t = T(v);
    std::memcpy(p, &t, sizeof t);
}

} // namespace

void SourceDestBuffer::check() const {
    if (!base_ || capacity_ == 0 || stride_ == 0)
        throw E57Exception(ErrorBadBuffer, "buffer " + path_ + " is empty");
}

int64_t SourceDestBuffer::getInt(size_t i) const {
    const char *p = base_ + i * stride_;
    switch (rep_) {
    case MemInt8: return load<int8_t>(p);
    case MemUInt8: return load<uint8_t>(p);
    case MemInt16: return load<int16_t>(p);
    case MemUInt16: return load<uint16_t>(p);
    case MemInt32: return load<int32_t>(p);
    case MemUInt32: return load<uint32_t>(p);
    case MemInt64: return load<int64_t>(p);
    case MemBool: return load<bool>(p) ? 1 : 0;
    case MemReal32: return int64_t(load<float>(p));
    case MemReal64: return int64_t(load<double>(p));
    }
    return 0;
}

double SourceDestBuffer::getDouble(size_t i) const {
    const char *p = base_ + i * stride_;
    if (rep_ == MemReal32)
        return load<float>(p);
    if (rep_ == MemReal64)
        return load<double>(p);
    return double(getInt(i));
}

void SourceDestBuffer::setInt(size_t i, int64_t v) const {
    char *p = base_ + i * stride_;
    switch (rep_) {
    case MemInt8: storeInt<int8_t>(p, v, path_); break;
    case MemUInt8: storeInt<uint8_t>(p, v, path_); break;
    case MemInt16: storeInt<int16_t>(p, v, path_); break;
    case MemUInt16: storeInt<uint16_t>(p, v, path_); break;
    case MemInt32: storeInt<int32_t>(p, v, path_); break;
    case MemUInt32: storeInt<uint32_t>(p, v, path_); break;
    case MemInt64: storeInt<int64_t>(p, v, path_); break;
    case MemBool: { const bool b = v != 0; std::memcpy(p, &b, 1); break; }
    case MemReal32: { const float f = float(v); std::memcpy(p, &f, 4); break; }
    case MemReal64: { const double d = double(v); std::memcpy(p, &d, 8); break; }
    }
}

void SourceDestBuffer::setDouble(size_t i, double v) const {
    char *p = base_ + i * stride_;
    if (rep_ == MemReal64) {
        std::memcpy(p, &v, 8);
    } else if (rep_ == MemReal32) {
        if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max()))
            throw E57Exception(ErrorValueNotRepresentable, path_ + ": " + std::to_string(v));
        const float f = float(v);
        std::memcpy(p, &f, 4);
    } else {
        // Integer buffers take the value truncated towards zero.
        if (!(v >= -9.2233720368547758e18 && v < 9.2233720368547758e18))
            throw E57Exception(ErrorValueNotRepresentable, path_ + ": " + std::to_string(v));
        setInt(i, int64_t(v));
    }
}

} // namespace e57
