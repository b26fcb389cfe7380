#pragma once

#include <cstdint>

class LegacyBufferVerifier;

// The root table of a ".Kvproject" file. Fields 9 (an old user cloud) and 11
// (old CAD data as DXF text) are only read.
namespace ProjectTable {

enum Field : uint16_t {
    Name = 4,
    PointClouds = 6,
    MeshClouds = 8,
    Orthophotos = 10,
    LegacyImageSets = 12,
    Profiles = 14,
    ContourLines = 16,
    LegacyCrs = 18,
    Volumes = 20,
    UserCloud = 22,
    Crs = 24,
    CadDxfText = 26,
    GeometryData = 28,
    ImageSets = 30,
    Meshes = 32,
    CameraPaths = 34,
};

// Depth of nested tables a file may use.
constexpr uint64_t kMaxDepth = 256;

// Every field of the root table and every table below it, with what the
// readers need beyond the layout (required tables, counts and indices).
bool verify(LegacyBufferVerifier &verifier, uint64_t table);

} // namespace ProjectTable
