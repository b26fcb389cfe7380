#pragma once

class HolmvarenDOF;
class HolmvarenMesh;

namespace Approximator {
class Proxy;
}

// Textures a mesh by draping an orthophoto over it: every vertex takes the
// texture coordinate of the orthophoto pixel above it (its X and Y through
// the world info), and the orthophoto's tiles become the mesh's textures
// unchanged, one per tile, followed by a 1 x 1 transparent texture for
// everything outside them. Neither object is owned.
class MeshTexturizerDof
{
public:
    HolmvarenDOF *orthophoto() const { return mOrthophoto; }
    void setOrthophoto(HolmvarenDOF *orthophoto) { mOrthophoto = orthophoto; }
    HolmvarenMesh *mesh() const { return mMesh; }
    void setMesh(HolmvarenMesh *mesh) { mMesh = mesh; }
    // Both the orthophoto and the mesh are set.
    bool isValid() const { return mOrthophoto && mMesh; }

    // Builds the texture data aside and replaces the mesh's at the end, then
    // emits its signals; a stop or failure keeps the previous texture data.
    // std::out_of_range for a triangle naming a vertex the mesh lacks.
    // proxy may be null; when given it must not have been cast yet.
    void run(Approximator::Proxy *proxy);

private:
    HolmvarenDOF *mOrthophoto = nullptr;
    HolmvarenMesh *mMesh = nullptr;
};
