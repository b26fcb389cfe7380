#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace MeshIO {

// A fused mesh or one part of it: positions in the fusion frame, faces as
// three signed 32-bit vertex indices, and optionally one reliability value
// per vertex.
struct Mesh
{
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<std::int32_t, 3>> faces;
    std::optional<std::vector<float>> reliability;

    // Writes a binary little-endian PLY file (x, y, z, then "confidence" when reliability is
    // present; faces as uchar count and int indices). std::runtime_error when reliability and
    // vertices differ in count (nothing written); nurvo::IOError naming the path when the file
    // cannot be written completely. The file is written under a temporary name and renamed, so
    // an existing file is replaced only by a complete one.
    void storeToPly(const std::string &path) const;
};

// The fused mesh file name per extraction method: 0 primal, 1 dual, 2 tetra, 10 and 11 the
// octree drawings; the working folder is put before it and ".ply" after it.
// std::runtime_error "Bad mesh extraction enum provided." for any other method.
const std::string &meshFileName(std::uint8_t method);

} // namespace MeshIO
