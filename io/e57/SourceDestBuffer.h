#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace e57 {

class ImageFile;

enum MemoryRepresentation {
    MemInt8 = 1, MemUInt8, MemInt16, MemUInt16, MemInt32, MemUInt32, MemInt64,
    MemBool, MemReal32, MemReal64,
};

// A strided memory array that one compressed-vector field is read into or
// written from.
class SourceDestBuffer {
public:
    template <typename T>
    SourceDestBuffer(const ImageFile &, const std::string &path, T *base, size_t capacity,
                     bool doConversion = false, bool doScaling = false,
                     size_t stride = sizeof(T))
        : path_(path), base_(reinterpret_cast<char *>(base)), rep_(representation(base)),
          capacity_(capacity), conversion_(doConversion), scaling_(doScaling), stride_(stride) {
        check();
    }

    const std::string &pathName() const { return path_; }
    MemoryRepresentation memoryRepresentation() const { return rep_; }
    size_t capacity() const { return capacity_; }
    bool doConversion() const { return conversion_; }
    bool doScaling() const { return scaling_; }
    size_t stride() const { return stride_; }
    bool isIntegerKind() const { return rep_ != MemReal32 && rep_ != MemReal64; }

    // Value i as a number; integer kinds exactly, reals as double.
    int64_t getInt(size_t i) const;
    double getDouble(size_t i) const;
    // Store value i; throws ErrorValueNotRepresentable when it does not fit.
    void setInt(size_t i, int64_t v) const;
    void setDouble(size_t i, double v) const;

private:
    static MemoryRepresentation representation(int8_t *) { return MemInt8; }
    static MemoryRepresentation representation(uint8_t *) { return MemUInt8; }
    static MemoryRepresentation representation(int16_t *) { return MemInt16; }
    static MemoryRepresentation representation(uint16_t *) { return MemUInt16; }
    static MemoryRepresentation representation(int32_t *) { return MemInt32; }
    static MemoryRepresentation representation(uint32_t *) { return MemUInt32; }
    static MemoryRepresentation representation(int64_t *) { return MemInt64; }
    static MemoryRepresentation representation(bool *) { return MemBool; }
    static MemoryRepresentation representation(float *) { return MemReal32; }
    static MemoryRepresentation representation(double *) { return MemReal64; }
    void check() const;

    std::string path_;
    char *base_;
    MemoryRepresentation rep_;
    size_t capacity_;
    bool conversion_;
    bool scaling_;
    size_t stride_;
};

} // namespace e57
