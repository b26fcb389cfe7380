#pragma once

#include <Eigen/Core>

namespace mvg::image {

// A row-major raster: Height() rows of Width() pixels; (y, x) addresses a pixel.
template <typename T>
class Image : public Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>
{
public:
    using Tpixel = T;
    using Base = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

    Image() = default;
    // Makes a width x height image; every pixel is value when fInit is set.
    Image(int width, int height, bool fInit = true, const T &value = T()) { resize(width, height, fInit, value); }
    template <typename Other>
    Image(const Eigen::MatrixBase<Other> &other) : Base(other)
    {
    }

    // Resizes to width x height; fills with value when fInit is set.
    void resize(int width, int height, bool fInit = true, const T &value = T())
    {
        Base::resize(height, width);
        if (fInit)
            Base::fill(value);
    }

    int Width() const { return static_cast<int>(Base::cols()); }
    int Height() const { return static_cast<int>(Base::rows()); }
    // Returns the byte size of one pixel.
    int Depth() const { return static_cast<int>(sizeof(T)); }
    bool Contains(int y, int x) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }

    const Base &GetMat() const { return *this; }
    Base &GetMat() { return *this; }
    const T *data() const { return Base::data(); }
    T *data() { return Base::data(); }
};

} // namespace mvg::image
