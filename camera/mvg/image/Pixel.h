#pragma once

#include <Eigen/Core>

namespace mvg::image {

// Three interleaved channels: red, green, blue.
template <typename T>
class Rgb : public Eigen::Matrix<T, 3, 1>
{
    using Base = Eigen::Matrix<T, 3, 1>;

public:
    Rgb() : Base(T(0), T(0), T(0)) {}
    Rgb(T red, T green, T blue) : Base(red, green, blue) {}
    explicit Rgb(T grey) : Base(grey, grey, grey) {}
    template <typename Other>
    Rgb(const Eigen::MatrixBase<Other> &other) : Base(other)
    {
    }

    T &r() { return (*this)(0); }
    T &g() { return (*this)(1); }
    T &b() { return (*this)(2); }
    const T &r() const { return (*this)(0); }
    const T &g() const { return (*this)(1); }
    const T &b() const { return (*this)(2); }
};

// Four interleaved channels: red, green, blue, alpha.
template <typename T>
class Rgba : public Eigen::Matrix<T, 4, 1>
{
    using Base = Eigen::Matrix<T, 4, 1>;

public:
    Rgba() : Base(T(0), T(0), T(0), T(0)) {}
    Rgba(T red, T green, T blue, T alpha) : Base(red, green, blue, alpha) {}
    template <typename Other>
    Rgba(const Eigen::MatrixBase<Other> &other) : Base(other)
    {
    }

    T &r() { return (*this)(0); }
    T &g() { return (*this)(1); }
    T &b() { return (*this)(2); }
    T &a() { return (*this)(3); }
    const T &r() const { return (*this)(0); }
    const T &g() const { return (*this)(1); }
    const T &b() const { return (*this)(2); }
    const T &a() const { return (*this)(3); }
};

using RGBColor = Rgb<unsigned char>;
using RGBAColor = Rgba<unsigned char>;
using RGBfColor = Rgb<float>;
using RGBAfColor = Rgba<float>;

// Number of 8-bit channels of a pixel type as stored in files.
template <typename T>
struct PixelChannels
{
    static constexpr int value = 1;
};
template <>
struct PixelChannels<RGBColor>
{
    static constexpr int value = 3;
};
template <>
struct PixelChannels<RGBAColor>
{
    static constexpr int value = 4;
};

} // namespace mvg::image
