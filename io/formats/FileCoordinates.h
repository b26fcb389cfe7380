#pragma once

#include "crs/CsHandler.h"
#include "model/Origin.h"

#include <Eigen/Core>

struct LoadSaveOptions;
struct PointXYZRGBL;

// The coordinates of one format call: the normalized copy of the options'
// handler (metres when there is none), so file values are x, y and z in the
// units of their axes, never swapped or negated.
class FileCoordinates
{
public:
    explicit FileCoordinates(const LoadSaveOptions &options);

    const CsHandler &handler() const { return mHandler; }
    // Metres per horizontal unit: lengths in files are divided by it.
    double lengthFactor() const { return mHandler.horizontalUnit().factor; }

    // File values of a position in metres.
    Eigen::Vector3d toFile(double x, double y, double z) const;
    // File values of origin + point, added in double precision.
    Eigen::Vector3d toFile(const Origin &origin, const PointXYZRGBL &point) const;
    // Metres of three file values.
    Eigen::Vector3d fromFile(double first, double second, double third) const;

private:
    CsHandler mHandler;
};

// Places loaded positions: the first one becomes the origin and every point
// is stored as its float offset from it.
class OriginAnchor
{
public:
    bool isSet() const { return mSet; }
    const Origin &origin() const { return mOrigin; }
    // Makes position the origin unless one is set; returns true when it did.
    bool anchor(const Eigen::Vector3d &position);
    // Writes position - origin into the point's x, y and z.
    void place(const Eigen::Vector3d &position, PointXYZRGBL &point) const;

private:
    bool mSet = false;
    Origin mOrigin;
};
