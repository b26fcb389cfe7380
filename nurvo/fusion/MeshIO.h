#pragma once

#include <array>
#include <cstdint>
#include <optional>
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
};

} // namespace MeshIO
