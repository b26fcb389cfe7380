#pragma once

#include <vector>

// Small types the CAD controller shares with its listeners.
namespace RenderUtility {

// Snap-mode numbers switched on, in the order they were switched on:
// endpoint 0, midpoint 1, nearest 2, center 3, point 4, triangle 5, perpendicular 6.
using SnapModeOptions = std::vector<int>;

} // namespace RenderUtility

namespace Snappers {

// The function tool whose snappers are wanted (functionSnappersEnableChanged).
enum Functions : int {
    NoFunction = 0,
    Trim = 1,
    Extend = 2,
    Intersect = 3,
    Join = 4,
    Explode = 5,
    Break = 6,
    Copy = 7,
    Move = 8,
};

} // namespace Snappers

namespace InfoData {

// The content of the view's info box; the payload classes derive from it.
class AbstractData
{
public:
    virtual ~AbstractData() = default;
};

} // namespace InfoData
