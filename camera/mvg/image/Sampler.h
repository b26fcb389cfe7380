#pragma once

#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <cmath>
#include <type_traits>

namespace mvg::image {

// Interpolation weights of a sampler: Size() taps starting at floor(x) - (Size() / 2 - 1).
struct SamplerNearest
{
    static constexpr int Size() { return 2; }
    void operator()(double x, double *weights) const
    {
        weights[0] = x < 0.5 ? 1.0 : 0.0;
        weights[1] = 1.0 - weights[0];
    }
};

struct SamplerLinear
{
    static constexpr int Size() { return 2; }
    void operator()(double x, double *weights) const
    {
        weights[0] = 1.0 - x;
        weights[1] = x;
    }
};

namespace detail {

template <typename T>
struct SampleTraits
{
    using Accumulator = double;
    static Accumulator zero() { return 0.0; }
    static Accumulator widen(T v) { return static_cast<double>(v); }
    static T narrow(Accumulator v)
    {
        if constexpr (std::is_integral_v<T>)
            return static_cast<T>(std::lround(v));
        else
            return static_cast<T>(v);
    }
};

template <typename S>
struct VectorSampleTraits
{
    using Accumulator = Eigen::Matrix<double, S::RowsAtCompileTime, 1>;
    static Accumulator zero() { return Accumulator::Zero(); }
    static Accumulator widen(const S &v) { return v.template cast<double>(); }
    static S narrow(const Accumulator &v)
    {
        using Scalar = typename S::Scalar;
        if constexpr (std::is_integral_v<Scalar>)
            return S(v.array().round().matrix().template cast<Scalar>());
        else
            return S(v.template cast<Scalar>());
    }
};

template <typename C>
struct SampleTraits<Rgb<C>> : VectorSampleTraits<Rgb<C>>
{
};
template <typename C>
struct SampleTraits<Rgba<C>> : VectorSampleTraits<Rgba<C>>
{
};

} // namespace detail

// Samples an image at a sub-pixel position (integer coordinates are pixel
// centres); taps outside the image are left out and the weights renormalised.
template <typename SamplerFunc = SamplerLinear>
class Sampler2d
{
public:
    // Returns the value at row y, column x; the caller checks that (y, x) lies in the image.
    template <typename T>
    T operator()(const Image<T> &image, double y, double x) const
    {
        using Traits = detail::SampleTraits<T>;
        constexpr int size = SamplerFunc::Size();
        const int baseX = static_cast<int>(std::floor(x)) - (size / 2 - 1);
        const int baseY = static_cast<int>(std::floor(y)) - (size / 2 - 1);
        double wx[size];
        double wy[size];
        mFunc(x - std::floor(x), wx);
        mFunc(y - std::floor(y), wy);
        auto sum = Traits::zero();
        double totalWeight = 0.0;
        for (int j = 0; j < size; ++j) {
            const int row = baseY + j;
            if (row < 0 || row >= image.Height())
                continue;
            for (int i = 0; i < size; ++i) {
                const int col = baseX + i;
                if (col < 0 || col >= image.Width())
                    continue;
                const double w = wx[i] * wy[j];
                sum += w * Traits::widen(image(row, col));
                totalWeight += w;
            }
        }
        if (totalWeight > 0.0)
            sum /= totalWeight;
        return Traits::narrow(sum);
    }

private:
    SamplerFunc mFunc;
};

} // namespace mvg::image
