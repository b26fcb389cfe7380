// oneTBB before Qt: TBB declares members named emit.
#include "mesh/TextureAtlasLayout.h"

#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "camera/Pose.h"
#include "model/HolmvarenMesh.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <functional>
#include <stdexcept>

PatchProjection projectPatchVertices(const CameraModel &camera, const Pose &pose, const HolmvarenMesh &mesh,
                                     const Patch &patch)
{
    PatchProjection result;
    const Eigen::Vector3d origin(mesh.origin().x, mesh.origin().y, mesh.origin().z);
    for (const std::uint32_t face : patch.faces) {
        for (const std::uint32_t vertex : mesh.triangle(face)) {
            if (result.count(vertex))
                continue;
            const auto &p = mesh.point(vertex);
            const Eigen::Vector3d world = origin + Eigen::Vector3d(double(p.x), double(p.y), double(p.z));
            const Eigen::Vector2d pixel = camera.project(pose(world));
            result.emplace(vertex, std::array<float, 2>{float(pixel.x()), float(pixel.y())});
        }
    }
    return result;
}

std::array<std::int32_t, 4> patchPixelBounds(const PatchProjection &projection)
{
    std::array<std::int32_t, 4> bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto &entry : projection) {
        const auto x = std::int32_t(entry.second[0] + 0.5f);
        const auto y = std::int32_t(entry.second[1] + 0.5f);
        bounds[0] = std::min(bounds[0], x);
        bounds[1] = std::min(bounds[1], y);
        bounds[2] = std::max(bounds[2], x);
        bounds[3] = std::max(bounds[3], y);
    }
    return bounds;
}

void calculatePatchRectangles(std::size_t begin, std::size_t end, const std::vector<Patch> &patches,
                              const Bundle &bundle, const HolmvarenMesh &mesh, std::uint64_t margin,
                              std::vector<PatchRectangle> &rectangles)
{
    for (std::size_t j = begin; j < end; ++j) {
        const Patch &patch = patches[j];
        if (patch.label == NoViewLabel)
            continue;
        const Bundle::View &view = bundle.views.at(patch.label);
        const Pose &pose = bundle.poses.at(view.id_pose);
        const CameraModel *camera = bundle.intrinsics.at(view.id_intrinsic).camera.get();
        if (!camera)
            throw std::out_of_range("map::at");
        const auto bounds = patchPixelBounds(projectPatchVertices(*camera, pose, mesh, patch));
        const auto m = std::int32_t(margin);
        rectangles[j] = PatchRectangle{-1, -1, 2 * m + 1 + (bounds[2] - bounds[0]), 2 * m + 1 + (bounds[3] - bounds[1])};
    }
}

void FreeSpaceList::reset(std::int32_t width, std::int32_t height)
{
    mSpaces.clear();
    mSpaces.push_back(Space{0, 0, width, height});
    mRight = 0;
    mBottom = 0;
}

bool FreeSpaceList::insert(std::int32_t w, std::int32_t h, std::int32_t &x, std::int32_t &y)
{
    for (std::size_t i = mSpaces.size(); i-- > 0;) {
        const Space space = mSpaces[i];
        const std::int32_t freeW = space.w - w, freeH = space.h - h;
        if (freeW < 0 || freeH < 0)
            continue;
        mSpaces[i] = mSpaces.back();
        mSpaces.pop_back();
        if (freeW > 0 && freeH == 0) {
            mSpaces.push_back(Space{space.x + w, space.y, freeW, space.h});
        } else if (freeW == 0 && freeH > 0) {
            mSpaces.push_back(Space{space.x, space.y + h, space.w, freeH});
        } else if (freeW > 0 && freeH > 0) {
            if (freeW > freeH) {
                mSpaces.push_back(Space{space.x + w, space.y, freeW, space.h});
                mSpaces.push_back(Space{space.x, space.y + h, w, freeH});
            } else {
                mSpaces.push_back(Space{space.x, space.y + h, space.w, freeH});
                mSpaces.push_back(Space{space.x + w, space.y, freeW, h});
            }
        }
        x = space.x;
        y = space.y;
        mRight = std::max(mRight, space.x + w);
        mBottom = std::max(mBottom, space.y + h);
        return true;
    }
    return false;
}

namespace {

// Inserts the rectangles in order until one fails; the area inserted, and
// whether all went in.
bool tryBin(const std::vector<PatchRectangle *> &ordering, std::int32_t w, std::int32_t h, FreeSpaceList &spaces,
            std::int64_t &area)
{
    spaces.reset(w, h);
    area = 0;
    std::int32_t x = 0, y = 0;
    for (const PatchRectangle *r : ordering) {
        if (!spaces.insert(r->w, r->h, x, y))
            return false;
        area += std::int64_t(r->w) * r->h;
    }
    return true;
}

// One phase of the bin search: starts from (w, h) with the given step and
// changes the sides flagged; gives up once the bin passes the limit.
BinSearchResult searchPhase(const std::vector<PatchRectangle *> &ordering, std::int32_t w, std::int32_t h,
                            std::int32_t step, bool changeWidth, bool changeHeight,
                            const std::function<bool(std::int32_t, std::int32_t)> &beyond, FreeSpaceList &spaces)
{
    int tries = 4;
    for (;;) {
        std::int64_t area = 0;
        if (tryBin(ordering, w, h, spaces, area)) {
            if (step <= 1) {
                if (tries > 0)
                    --tries;
                else
                    return BinSearchResult{true, w, h, area};
            }
            w -= changeWidth ? step : 0;
            h -= changeHeight ? step : 0;
        } else {
            w += changeWidth ? step : 0;
            h += changeHeight ? step : 0;
            if (beyond(w, h))
                return BinSearchResult{false, w, h, area};
        }
        step = step > 3 ? step / 2 : 1;
    }
}

} // namespace

BinSearchResult searchBin(const std::vector<PatchRectangle *> &ordering, std::int32_t largestWidth,
                          std::int32_t largestHeight, FreeSpaceList &spaces)
{
    const std::int64_t largestArea = std::int64_t(largestWidth) * largestHeight;
    std::int32_t w = largestWidth / 2, h = largestHeight / 2;
    const BinSearchResult both = searchPhase(
        ordering, w, h, w / 2, true, true,
        [&](std::int32_t cw, std::int32_t ch) { return std::int64_t(cw) * ch > largestArea; }, spaces);
    if (!both.fits)
        return both;
    BinSearchResult best = both;
    const std::int32_t bw = best.width;
    const BinSearchResult narrower = searchPhase(
        ordering, bw / 2, best.height, (bw / 2) / 2, true, false,
        [&](std::int32_t cw, std::int32_t) { return cw > bw; }, spaces);
    if (narrower.fits)
        best = narrower;
    const std::int32_t bh = best.height;
    const BinSearchResult lower = searchPhase(
        ordering, best.width, bh / 2, (bh / 2) / 2, false, true,
        [&](std::int32_t, std::int32_t ch) { return ch > bh; }, spaces);
    if (lower.fits)
        best = lower;
    return best;
}

std::size_t chooseOrdering(const std::vector<BinSearchResult> &results, std::int32_t largestWidth,
                           std::int32_t largestHeight, std::int32_t &binWidth, std::int32_t &binHeight)
{
    bool chosen = false;
    std::size_t choice = 0;
    binWidth = largestWidth;
    binHeight = largestHeight;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const BinSearchResult &r = results[i];
        if (r.fits) {
            if (std::int64_t(r.width) * r.height <= std::int64_t(binWidth) * binHeight) {
                choice = i;
                chosen = true;
                binWidth = r.width;
                binHeight = r.height;
            }
        } else if (!chosen) {
            choice = i;
            chosen = true;
        }
    }
    return choice;
}

namespace {

std::vector<std::vector<PatchRectangle *>> orderings(const std::vector<PatchRectangle *> &rects)
{
    using Key = std::function<bool(const PatchRectangle *, const PatchRectangle *)>;
    const auto area = [](const PatchRectangle *r) { return std::int64_t(r->w) * r->h; };
    const auto ratioArea = [](const PatchRectangle *r) {
        return float(std::max(r->w, r->h)) / float(std::min(r->w, r->h)) * float(std::int64_t(r->w) * r->h);
    };
    const Key keys[6] = {
        [&](const PatchRectangle *a, const PatchRectangle *b) { return area(a) > area(b); },
        [](const PatchRectangle *a, const PatchRectangle *b) { return a->w + a->h > b->w + b->h; },
        [](const PatchRectangle *a, const PatchRectangle *b) { return std::max(a->w, a->h) > std::max(b->w, b->h); },
        [](const PatchRectangle *a, const PatchRectangle *b) { return a->w > b->w; },
        [](const PatchRectangle *a, const PatchRectangle *b) { return a->h > b->h; },
        [&](const PatchRectangle *a, const PatchRectangle *b) { return ratioArea(a) > ratioArea(b); },
    };
    std::vector<std::vector<PatchRectangle *>> result;
    for (const Key &key : keys) {
        result.push_back(rects);
        std::sort(result.back().begin(), result.back().end(), key);
    }
    return result;
}

std::uint64_t roundUp(std::int32_t extent, unsigned level)
{
    const std::uint64_t unit = std::uint64_t(1) << level;
    return (std::uint64_t(extent) + unit - 1) / unit * unit;
}

} // namespace

std::vector<TextureAtlasData> packTextureAtlases(std::vector<PatchRectangle> &rectangles, std::uint64_t maxWidth,
                                                 std::uint64_t maxHeight, unsigned level)
{
    const auto largestW = std::int32_t(std::min<std::uint64_t>(maxWidth, INT_MAX));
    const auto largestH = std::int32_t(std::min<std::uint64_t>(maxHeight, INT_MAX));
    std::vector<TextureAtlasData> atlases;
    FreeSpaceList spaces;
    for (;;) {
        std::vector<PatchRectangle *> rects;
        for (PatchRectangle &r : rectangles)
            if (r.w > 0 && r.h > 0)
                rects.push_back(&r);
        TextureAtlasData atlas;
        if (!rects.empty()) {
            const auto sorted = orderings(rects);
            std::vector<BinSearchResult> results;
            for (const auto &ordering : sorted)
                results.push_back(searchBin(ordering, largestW, largestH, spaces));
            std::int32_t binW = 0, binH = 0;
            const std::size_t choice = chooseOrdering(results, largestW, largestH, binW, binH);
            spaces.reset(binW, binH);
            for (PatchRectangle *r : sorted[choice]) {
                std::int32_t x = 0, y = 0;
                if (!spaces.insert(r->w, r->h, x, y))
                    continue;
                r->x = x;
                r->y = y;
                atlas.patch_positions.emplace(std::uint64_t(r - rectangles.data()),
                                              PatchPosition{QRect(x, y, r->w, r->h)});
            }
            atlas.width = roundUp(spaces.extentRight(), level);
            atlas.height = roundUp(spaces.extentBottom(), level);
        }
        qDebug() << "calculateTextureAtlasData"
                 << "data.patch_positions.size() =" << atlas.patch_positions.size();
        if (atlas.patch_positions.empty())
            break;
        for (const auto &entry : atlas.patch_positions)
            rectangles[entry.first] = PatchRectangle{};
        atlases.push_back(std::move(atlas));
    }
    return atlases;
}
