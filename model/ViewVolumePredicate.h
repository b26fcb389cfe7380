#pragma once

#include "model/Origin.h"
#include "model/PointXYZRGBL.h"

#include <array>

// Accepts a point whose projection by the matrix lies in [0, 1) on all three
// axes (after the perspective division); NaN rejects.
struct ViewVolumePredicate
{
    Origin origin;
    // 4 x 4, by columns: row r, column c is entry 4c + r.
    std::array<double, 16> matrix{};

    ViewVolumePredicate() = default;
    ViewVolumePredicate(const Origin &cloudOrigin, const std::array<double, 16> &columnMajor)
        : origin(cloudOrigin)
        , matrix(columnMajor)
    {
    }

    bool operator()(const PointXYZRGBL &point) const;
};
