#include "model/HolmvarenMesh.h"

#include "camera/CompressedRgbaImageContainer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include <QImage>
#include <QString>

#include <Eigen/Geometry>

namespace {

constexpr std::uint64_t DroppedTriangle = std::numeric_limits<std::uint64_t>::max();

// Fills the holes among the used entries from the top, recording each move
// in remap; returns the new length. Used entries below the first hole stay.
template <typename Swap>
std::size_t compactUsed(const std::vector<bool> &used, std::vector<std::uint32_t> &remap, Swap &&swapEntries)
{
    std::size_t i = 0;
    std::size_t end = used.size();
    while (i < end) {
        if (used[i]) {
            ++i;
            continue;
        }
        std::size_t k = end - 1;
        while (k > i && !used[k])
            --k;
        if (k == i) {
            end = i;
            break;
        }
        swapEntries(i, k);
        remap[k] = std::uint32_t(i);
        end = k;
        ++i;
    }
    return end;
}

std::vector<std::uint32_t> identity(std::size_t n)
{
    std::vector<std::uint32_t> map(n);
    for (std::size_t i = 0; i < n; ++i)
        map[i] = std::uint32_t(i);
    return map;
}

} // namespace

HolmvarenMesh::Texture::Texture()
    : image(std::make_unique<CompressedRgbaImageContainer>())
{
}

HolmvarenMesh::Texture::Texture(const Texture &other)
    : image(other.image ? other.image->clone() : nullptr)
    , triangles(other.triangles)
{
}

HolmvarenMesh::Texture &HolmvarenMesh::Texture::operator=(const Texture &other)
{
    if (this != &other) {
        image.reset(other.image ? other.image->clone() : nullptr);
        triangles = other.triangles;
    }
    return *this;
}

HolmvarenMesh::Texture::Texture(Texture &&) noexcept = default;

HolmvarenMesh::Texture &HolmvarenMesh::Texture::operator=(Texture &&) noexcept = default;

HolmvarenMesh::Texture::~Texture() = default;

HolmvarenMesh::HolmvarenMesh() = default;

HolmvarenMesh::~HolmvarenMesh() = default;

bool HolmvarenMesh::hasValidIndices() const
{
    const std::uint64_t points = storedCount();
    for (const Triangle &t : mTriangles) {
        if (t[0] >= points || t[1] >= points || t[2] >= points)
            return false;
    }
    if (!mTriangleUvIds.empty() && mTriangleUvIds.size() != mTriangles.size())
        return false;
    const std::uint64_t uvs = mUvPositions.size();
    for (const UvTriple &t : mTriangleUvIds) {
        if (t[0] >= uvs || t[1] >= uvs || t[2] >= uvs)
            return false;
    }
    for (const Texture &texture : mTextures) {
        for (const std::uint64_t t : texture.triangles) {
            if (t >= mTriangles.size())
                return false;
        }
    }
    return true;
}

void HolmvarenMesh::clearTextures()
{
    mUvPositions.clear();
    mTriangleUvIds.clear();
    mTextures.clear();
    Q_EMIT texturesChanged();
    Q_EMIT cloudModelChanged(ChangeAll);
}

void HolmvarenMesh::fillMissingTexture()
{
    const std::size_t first = mTriangleUvIds.size();
    if (mTriangles.size() == first)
        return;
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::transparent);
    Texture texture;
    texture.image = std::make_unique<CompressedRgbaImageContainer>(pixel);
    texture.triangles.reserve(mTriangles.size() - first);
    for (std::size_t t = first; t < mTriangles.size(); ++t)
        texture.triangles.push_back(t);
    const auto n = std::uint32_t(mUvPositions.size());
    mUvPositions.push_back(UvPosition{0.5f, 0.5f});
    mTriangleUvIds.resize(mTriangles.size(), UvTriple{n, n, n});
    mTextures.push_back(std::move(texture));
}

void HolmvarenMesh::append(const Ptr &other)
{
    if (size() == 0)
        setOriginValue(other->origin());
    if (other->hasTextures() && !hasTextures())
        fillMissingTexture();

    // Counts are taken and room reserved before anything grows, and the loops
    // index, so a mesh may be appended to itself.
    const bool otherTextured = other->hasTextures();
    const std::size_t pointCount = other->size();
    const std::size_t triangleCount = other->mTriangles.size();
    const std::size_t uvIdCount = other->mTriangleUvIds.size();
    const std::size_t uvCount = other->mUvPositions.size();
    const std::size_t textureCount = other->mTextures.size();
    const auto m = std::uint32_t(storedCount());
    const std::uint64_t t0 = mTriangles.size();
    const auto u0 = std::uint32_t(mUvPositions.size());

    const double dx = other->origin().x - origin().x;
    const double dy = other->origin().y - origin().y;
    const double dz = other->origin().z - origin().z;
    PointVector &target = *points();
    const PointVector &source = *other->points();
    target.reserve(target.size() + pointCount);
    for (std::size_t i = 0; i < pointCount; ++i) {
        PointXYZRGBL p = source[i];
        p.x = float(double(p.x) + dx);
        p.y = float(double(p.y) + dy);
        p.z = float(double(p.z) + dz);
        target.push_back(p);
    }

    mTriangles.reserve(mTriangles.size() + triangleCount);
    for (std::size_t i = 0; i < triangleCount; ++i) {
        const Triangle t = other->mTriangles[i];
        mTriangles.push_back(Triangle{t[0] + m, t[1] + m, t[2] + m});
    }

    if (otherTextured) {
        mUvPositions.reserve(mUvPositions.size() + uvCount);
        for (std::size_t i = 0; i < uvCount; ++i)
            mUvPositions.push_back(other->mUvPositions[i]);
        mTriangleUvIds.reserve(mTriangleUvIds.size() + uvIdCount);
        for (std::size_t i = 0; i < uvIdCount; ++i) {
            const UvTriple t = other->mTriangleUvIds[i];
            mTriangleUvIds.push_back(UvTriple{t[0] + u0, t[1] + u0, t[2] + u0});
        }
        mTextures.reserve(mTextures.size() + textureCount);
        for (std::size_t i = 0; i < textureCount; ++i) {
            Texture copy = other->mTextures[i];
            for (std::uint64_t &t : copy.triangles)
                t += t0;
            mTextures.push_back(std::move(copy));
        }
    } else if (hasTextures()) {
        fillMissingTexture();
    }
    resetHistory();
}

HolmvarenMesh::Ptr HolmvarenMesh::merge(const std::vector<Ptr> &meshes)
{
    if (meshes.empty())
        throw std::runtime_error("Error merging Meshes");
    auto merged = std::make_shared<HolmvarenMesh>();
    for (const Ptr &mesh : meshes) {
        merged->append(mesh);
        const QString format = (!merged->name.trimmed().isEmpty() && !mesh->name.trimmed().isEmpty())
                                   ? QStringLiteral("%1 + %2")
                                   : QStringLiteral("%1%2");
        merged->name = format.arg(merged->name, mesh->name);
        merged->notifyNameChanged();
    }
    return merged;
}

std::set<std::uint32_t> HolmvarenMesh::selectedPointIndices() const
{
    std::set<std::uint32_t> selected;
    const PointVector &stored = *points();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].isSelected())
            selected.insert(selected.end(), std::uint32_t(i));
    }
    return selected;
}

void HolmvarenMesh::setSelectedPoints(const std::set<std::size_t> &indices)
{
    for (PointXYZRGBL *p = pointsBegin(); p != pointsEnd(); ++p)
        p->setSelected(false);
    PointVector &stored = *points();
    for (std::size_t i : indices)
        stored.at(i).setSelected(true);
    Q_EMIT cloudModelChanged(ChangeAll);
}

Eigen::Vector3f HolmvarenMesh::triangleNormal(const PointXYZRGBL &a, const PointXYZRGBL &b, const PointXYZRGBL &c)
{
    const Eigen::Vector3f u(b.x - a.x, b.y - a.y, b.z - a.z);
    const Eigen::Vector3f w(c.x - a.x, c.y - a.y, c.z - a.z);
    const Eigen::Vector3f n = w.cross(u);
    const float squared = n.squaredNorm();
    return squared > 0.0f ? Eigen::Vector3f(n / std::sqrt(squared)) : n;
}

void HolmvarenMesh::clear()
{
    mTriangles.clear();
    mTriangleUvIds.clear();
    mUvPositions.clear();
    mTextures.clear();
    HolmvarenCloud::clear();
}

bool HolmvarenMesh::undo()
{
    return false;
}

bool HolmvarenMesh::redo()
{
    return false;
}

void HolmvarenMesh::removePoints(const std::shared_ptr<IndexList> &kept)
{
    const std::size_t stored = storedCount();
    std::vector<bool> keep(stored, false);
    for (std::size_t i : *kept) {
        // An index beyond the storage can be in no triangle.
        if (i < stored)
            keep[i] = true;
    }

    const bool hasUvIds = !mTriangleUvIds.empty();
    std::vector<Triangle> triangles;
    std::vector<UvTriple> uvIds;
    std::vector<std::uint64_t> newTriangleIndex(mTriangles.size(), DroppedTriangle);
    triangles.reserve(mTriangles.size());
    if (hasUvIds)
        uvIds.reserve(mTriangleUvIds.size());
    for (std::size_t t = 0; t < mTriangles.size(); ++t) {
        const Triangle &triangle = mTriangles[t];
        if (!keep[triangle[0]] || !keep[triangle[1]] || !keep[triangle[2]])
            continue;
        newTriangleIndex[t] = triangles.size();
        triangles.push_back(triangle);
        if (hasUvIds)
            uvIds.push_back(mTriangleUvIds[t]);
    }
    mTriangles = std::move(triangles);
    mTriangleUvIds = std::move(uvIds);

    for (Texture &texture : mTextures) {
        std::vector<std::uint64_t> &list = texture.triangles;
        std::size_t n = 0;
        for (std::uint64_t t : list) {
            const std::uint64_t renumbered = t < newTriangleIndex.size() ? newTriangleIndex[t] : DroppedTriangle;
            if (renumbered != DroppedTriangle)
                list[n++] = renumbered;
        }
        list.resize(n);
    }

    std::vector<bool> usedPoints(stored, false);
    for (const Triangle &triangle : mTriangles) {
        usedPoints[triangle[0]] = true;
        usedPoints[triangle[1]] = true;
        usedPoints[triangle[2]] = true;
    }
    std::vector<bool> usedUvs(mUvPositions.size(), false);
    for (const UvTriple &triple : mTriangleUvIds) {
        usedUvs[triple[0]] = true;
        usedUvs[triple[1]] = true;
        usedUvs[triple[2]] = true;
    }

    PointVector &storedPoints = *points();
    std::vector<std::uint32_t> pointMap = identity(stored);
    const std::size_t pointEnd = compactUsed(usedPoints, pointMap, [&storedPoints](std::size_t i, std::size_t k) {
        std::swap(storedPoints[i], storedPoints[k]);
    });
    storedPoints.resize(pointEnd);

    std::vector<std::uint32_t> uvMap = identity(mUvPositions.size());
    const std::size_t uvEnd = compactUsed(usedUvs, uvMap, [this](std::size_t i, std::size_t k) {
        std::swap(mUvPositions[i], mUvPositions[k]);
    });
    mUvPositions.resize(uvEnd);

    for (Triangle &triangle : mTriangles) {
        for (std::uint32_t &v : triangle)
            v = pointMap[v];
    }
    for (UvTriple &triple : mTriangleUvIds) {
        for (std::uint32_t &uv : triple)
            uv = uvMap[uv];
    }
    resetHistory();
}

void HolmvarenMesh::notifyNameChanged()
{
    Q_EMIT cloudModelChanged(ChangeName);
}
