#pragma once

// Textures a mesh from the aligned photographs of an image set. The steps of
// a run are methods of MeshTexturizer::Private (MeshTexturizerPrivate.h).
class MeshTexturizer
{
public:
    class Private;
};
