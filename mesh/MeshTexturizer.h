#pragma once

#include <cstdint>
#include <memory>

class HolmvarenImageSet;
class HolmvarenMesh;

namespace Approximator {
class Proxy;
}

// The power of two by which finished texture atlases are reduced.
enum class TextureResolutionLevel : std::uint64_t { Full = 0, Half = 1, Quarter = 2 };

// Textures a mesh from the aligned photographs of an image set: face
// adjacency, view selection, patches, global colour adjustment (optional),
// atlas layout, patch extraction and atlas building. The steps are methods of
// MeshTexturizer::Private (MeshTexturizerPrivate.h). Owns nothing of the mesh
// or the image set; writes the mesh's texture data only at the very end.
class MeshTexturizer
{
public:
    class Private;

    MeshTexturizer();
    ~MeshTexturizer();
    MeshTexturizer(const MeshTexturizer &) = delete;
    MeshTexturizer &operator=(const MeshTexturizer &) = delete;

    void setImageSet(HolmvarenImageSet *imageSet);
    HolmvarenImageSet *imageSet() const;
    void setMesh(HolmvarenMesh *mesh);
    HolmvarenMesh *mesh() const;
    void setTextureResolutionLevel(TextureResolutionLevel level);
    TextureResolutionLevel textureResolutionLevel() const;
    void setColorCorrection(bool on);
    bool colorCorrection() const;
    void setPhotoconsistencyCheck(bool on);
    bool photoconsistencyCheck() const;

    // Runs the pipeline; progress may be null (no status, keys or check
    // points). Failures and a stop leave as exceptions; the mesh then keeps
    // its previous texture data.
    void run(Approximator::Proxy *progress);

private:
    std::unique_ptr<Private> d;
};
