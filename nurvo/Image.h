#pragma once

#include "camera/mvg/image/Image.h"

// The dense-MVS library's raster: a row-major image of T, pixel (x, y) at row
// y and column x, element y * cols + x. It adds nothing to the multiview image
// but a virtual destructor.
template <typename T>
class Image : public mvg::image::Image<T>
{
public:
    using mvg::image::Image<T>::Image;
    Image() = default;
    Image(const Image &) = default;
    Image(Image &&) noexcept = default;
    Image &operator=(const Image &) = default;
    Image &operator=(Image &&) noexcept = default;
    virtual ~Image() = default;
};
