#pragma once

#include "mesh/TexturingTypes.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class Bundle;
class CameraModel;
class HolmvarenMesh;
class Pose;

// Where one patch lies in its atlas, in full-resolution pixels (inclusive corners).
struct PatchPosition
{
    QRect r;
};

// One texture atlas: its size (a multiple of 2^level) and the patches placed
// in it, by patch index.
struct TextureAtlasData
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::map<std::uint64_t, PatchPosition> patch_positions;
};

// The rectangle a patch needs in an atlas; w = h = 0 for a patch without a view.
struct PatchRectangle
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
};

// Pixel position (x, y) of every vertex of the patch's faces in the view of
// pose and camera (distortion applied); no visibility test.
using PatchProjection = std::map<std::uint32_t, std::array<float, 2>>;
PatchProjection projectPatchVertices(const CameraModel &camera, const Pose &pose, const HolmvarenMesh &mesh,
                                     const Patch &patch);

// (minX, minY, maxX, maxY) of the positions, each rounded as
// truncate(v + 0.5); an empty map gives (INT_MAX, INT_MAX, INT_MIN, INT_MIN).
std::array<std::int32_t, 4> patchPixelBounds(const PatchProjection &projection);

// Sizes the rectangles of the patches [begin, end) with a view: the pixel
// extent in the view's photograph plus margin on each side (x = y = -1).
// std::out_of_range "map::at" for a view, pose or camera the bundle lacks.
void calculatePatchRectangles(std::size_t begin, std::size_t end, const std::vector<Patch> &patches,
                              const Bundle &bundle, const HolmvarenMesh &mesh, std::uint64_t margin,
                              std::vector<PatchRectangle> &rectangles);

// The packer's state: free spaces of one bin and the extent of what it holds.
class FreeSpaceList
{
public:
    struct Space
    {
        std::int32_t x, y, w, h;
    };

    void reset(std::int32_t width, std::int32_t height);
    // Places a w x h rectangle into the last free space (from the end) that
    // takes it; false, nothing changed, when none does.
    bool insert(std::int32_t w, std::int32_t h, std::int32_t &x, std::int32_t &y);

    const std::vector<Space> &spaces() const { return mSpaces; }
    std::int32_t extentRight() const { return mRight; }
    std::int32_t extentBottom() const { return mBottom; }

private:
    std::vector<Space> mSpaces;
    std::int32_t mRight = 0;
    std::int32_t mBottom = 0;
};

// The outcome of the bin search for one ordering.
struct BinSearchResult
{
    bool fits = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // With fits false: the area inserted by the last attempt.
    std::int64_t insertedArea = 0;
};

// Searches the smallest bin (at most largest) that takes all rectangles in
// order: both sides halved, then the width, then the height.
BinSearchResult searchBin(const std::vector<PatchRectangle *> &ordering, std::int32_t largestWidth,
                          std::int32_t largestHeight, FreeSpaceList &spaces);

// The ordering to pack with and its bin: the fitting one of smallest area (the
// later on equal area), else the first, with the largest bin.
std::size_t chooseOrdering(const std::vector<BinSearchResult> &results, std::int32_t largestWidth,
                           std::int32_t largestHeight, std::int32_t &binWidth, std::int32_t &binHeight);

// Packs the rectangles with w x h > 0 into atlases of at most maxWidth x
// maxHeight, pass after pass until a pass places nothing; atlas sizes are
// rounded up to multiples of 2^level. Placed rectangles end zeroed.
std::vector<TextureAtlasData> packTextureAtlases(std::vector<PatchRectangle> &rectangles, std::uint64_t maxWidth,
                                                 std::uint64_t maxHeight, unsigned level);
