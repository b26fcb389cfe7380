#pragma once

#include "model/HolmvarenCloud.h"
#include "model/LoadSaveFormat.h"

#include <array>
#include <cstdint>
#include <set>
#include <memory>
#include <vector>

#include <Eigen/Core>

class AbstractImageContainer;
class CsHandler;

namespace Approximator {
class Proxy;
}

// A triangle mesh over the cloud's points. Keeps these invariants: every
// triangle index is below the stored point count; triangleUvIds is empty or
// as long as triangles, its indices below uvPositions' length; every entry of
// a texture's triangle list indexes triangles. Has no undo: every structural
// change ends with a reset history.
class HolmvarenMesh : public HolmvarenCloud
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<HolmvarenMesh>;
    // Vertex indices of one triangle, in corner order.
    using Triangle = std::array<std::uint32_t, 3>;
    // Indices into uvPositions of a triangle's three corners.
    using UvTriple = std::array<std::uint32_t, 3>;

    struct UvPosition
    {
        float u = 0.0f;
        float v = 0.0f;
    };

    // One texture atlas and the triangles drawn with it. Owns its image; a
    // copy clones it.
    struct Texture
    {
        // Holds an empty compressed RGBA image.
        Texture();
        Texture(const Texture &other);
        Texture &operator=(const Texture &other);
        Texture(Texture &&) noexcept;
        Texture &operator=(Texture &&) noexcept;
        ~Texture();

        std::unique_ptr<AbstractImageContainer> image;
        // Indices into triangles().
        std::vector<std::uint64_t> triangles;
    };

    HolmvarenMesh();
    ~HolmvarenMesh() override;

    std::vector<Triangle> &triangles() { return mTriangles; }
    const std::vector<Triangle> &triangles() const { return mTriangles; }
    Triangle &triangle(std::size_t i) { return mTriangles[i]; }
    const Triangle &triangle(std::size_t i) const { return mTriangles[i]; }
    std::vector<UvTriple> &triangleUvIds() { return mTriangleUvIds; }
    const std::vector<UvTriple> &triangleUvIds() const { return mTriangleUvIds; }
    UvTriple &triangleUvId(std::size_t i) { return mTriangleUvIds[i]; }
    const UvTriple &triangleUvId(std::size_t i) const { return mTriangleUvIds[i]; }
    std::vector<UvPosition> &uvPositions() { return mUvPositions; }
    const std::vector<UvPosition> &uvPositions() const { return mUvPositions; }
    UvPosition &uvPosition(std::size_t i) { return mUvPositions[i]; }
    const UvPosition &uvPosition(std::size_t i) const { return mUvPositions[i]; }
    std::vector<Texture> &textures() { return mTextures; }
    const std::vector<Texture> &textures() const { return mTextures; }
    Texture &texture(std::size_t i) { return mTextures[i]; }
    const Texture &texture(std::size_t i) const { return mTextures[i]; }
    bool hasTextures() const { return !mTextures.empty(); }
    // Returns true when the class invariants on indices hold for the stored
    // points; readers refuse data that fails this.
    bool hasValidIndices() const;

    // Removes all texture coordinates and textures; emits texturesChanged, then ChangeAll.
    void clearTextures();
    // Gives every triangle without texture coordinates a one-pixel transparent texture.
    void fillMissingTexture();

    // Appends other's live points, triangles and texture data; resets the history, emits nothing.
    void append(const Ptr &other);
    // Returns a new mesh made of all meshes; throws std::runtime_error on an empty list.
    static Ptr merge(const std::vector<Ptr> &meshes);

    // Indices of every stored point whose selection flag is set.
    std::set<std::uint32_t> selectedPointIndices() const;
    // Selects exactly the listed points; throws std::out_of_range for an
    // index beyond the stored points. Emits ChangeAll.
    void setSelectedPoints(const std::set<std::size_t> &indices);
    // The normal written to STL files: normalised (c - a) x (b - a).
    static Eigen::Vector3f triangleNormal(const PointXYZRGBL &a, const PointXYZRGBL &b, const PointXYZRGBL &c);

    // Saves mesh through format with a copy of handler; throws
    // std::invalid_argument with the messages joined by blanks on failure.
    static LoadSaveResult save(const std::shared_ptr<LoadSaveFormat<HolmvarenMesh>> &format, const HolmvarenMesh &mesh,
                               const QString &path, Approximator::Proxy *progress, const CsHandler &handler);
    // Loads a new mesh into mesh and names it after the file's complete base
    // name (also on failure); throws std::invalid_argument with the joined
    // messages on failure. On success the mesh has one history state, is not
    // modified and belongs to the application's thread.
    static LoadSaveResult load(const std::shared_ptr<LoadSaveFormat<HolmvarenMesh>> &format, Ptr &mesh,
                               const QString &path, Approximator::Proxy *progress, const CsHandler &handler);

    // Also drops the triangles and texture data, which would index nothing.
    void clear() override;
    bool undo() override;
    bool redo() override;
    // Keeps the listed points and the triangles made only of them; points no
    // remaining triangle uses are dropped too. Emits nothing.
    void removePoints(const std::shared_ptr<IndexList> &kept) override;
    void notifyNameChanged() override;

signals:
    void texturesChanged();

private:
    std::vector<Triangle> mTriangles;
    std::vector<UvTriple> mTriangleUvIds;
    std::vector<UvPosition> mUvPositions;
    std::vector<Texture> mTextures;
};
