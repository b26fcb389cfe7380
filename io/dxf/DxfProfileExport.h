#pragma once

#include "model/HolmvarenProfile.h"

#include <QString>

#include <Eigen/Core>

#include <map>
#include <vector>

class CsHandler;
class DxfWriter;

// The profile viewer's sheet layout (lengths in metres); per drawn group i
// its entries of index i.
struct ProfileSheetLayout
{
    std::vector<Eigen::Vector2d> groupStart;
    double minimumHeight = 0.0;
    double maximumHeight = 0.0;
    std::vector<double> groupLength;
    std::vector<double> stationStep;
    double heightStep = 1.0;
    float heightBase = 0.0f;
    // Subtracted from the heights of a profile's 2-D line; absent: none.
    std::map<const HolmvarenProfile *, float> verticalShift;
};

// Profile groups by an ordering key; the first profile of a group leads it.
using ProfileGroups = std::map<float, std::vector<HolmvarenProfile::Ptr>>;

// The profile sheet: per rendered group a chart band with axes, grids,
// labels and the 2-D lines, then its profiles as 3-D polylines and their
// points in output coordinates. False when the file cannot be written.
bool exportProfilesDxf(const ProfileGroups &groups, const QString &fileName, const ProfileSheetLayout &layout,
                       const CsHandler &handler);
// Only the 3-D lines of the profiles, with the layer "0" alone in the table.
bool exportProfileLinesDxf(const std::vector<HolmvarenProfile::Ptr> &profiles, const QString &fileName,
                           const CsHandler &handler);

// A POLYLINE with thickness and no colour or weight; nothing unless the three
// lists have the same non-zero length.
void writeDxfPolyline3d(DxfWriter &writer, const std::vector<double> &x, const std::vector<double> &y,
                        const std::vector<double> &z, const QString &layer, bool closed, float thickness);
// Each profile's 3-D line on the layer "KRV_" + its name, in output coordinates.
void writeProfileLines3d(DxfWriter &writer, const CsHandler &handler, const std::vector<HolmvarenProfile::Ptr> &profiles);
