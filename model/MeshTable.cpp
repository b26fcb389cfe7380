#include "model/MeshTable.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/CloudTable.h"
#include "model/LegacyImageTable.h"
#include "model/LegacyTableStructs.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// MeshTable; the reduced table has the first two fields.
enum : uint16_t {
    CloudField = 4,
    TrianglesField = 6,
    UvIdsField = 8,
    UvsField = 10,
    TexturesField = 12,
};

// TextureTable
enum : uint16_t {
    ColourImageField = 4,
    TextureTrianglesField = 6,
    AlphaImageField = 8,
};

template <typename T> T element(const LegacyBufferTable::Vector &vector, uint64_t i)
{
    T value;
    std::memcpy(&value, vector.data + i * sizeof(T), sizeof(T));
    return value;
}

template <typename Triple> std::vector<legacy::FbTriangle> triangleStructs(const std::vector<Triple> &triples)
{
    std::vector<legacy::FbTriangle> structs;
    structs.reserve(triples.size());
    for (const Triple &t : triples)
        structs.push_back(legacy::FbTriangle{t[0], t[1], t[2]});
    return structs;
}

template <typename Triple> void readTriples(const LegacyBufferTable::Vector &vector, std::vector<Triple> &triples)
{
    triples.clear();
    triples.reserve(vector.size);
    for (uint64_t i = 0; i < vector.size; ++i) {
        const auto t = element<legacy::FbTriangle>(vector, i);
        triples.push_back(Triple{t.a, t.b, t.c});
    }
}

bool triplesBelow(const LegacyBufferTable::Vector &vector, uint64_t limit)
{
    for (uint64_t i = 0; i < vector.size; ++i) {
        const auto t = element<legacy::FbTriangle>(vector, i);
        if (t.a >= limit || t.b >= limit || t.c >= limit)
            return false;
    }
    return true;
}

bool verifyTextureTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyTableField(table, ColourImageField, verifyImageTable)
           && v.verifyVectorField(table, TextureTrianglesField, 4)
           && v.verifyTableField(table, AlphaImageField, verifyImageTable);
}

// Indices of a mesh table whose fields are verified.
bool meshIndicesValid(const LegacyBufferVerifier &v, uint64_t table)
{
    const LegacyBufferTable mesh(v.buffer(), table);
    const uint64_t points = cloudTablePointCount(v, v.referenceTarget(table, CloudField));
    const LegacyBufferTable::Vector triangles = mesh.vector(TrianglesField);
    if (!triplesBelow(triangles, points))
        return false;
    const LegacyBufferTable::Vector uvIds = mesh.vector(UvIdsField);
    if (uvIds.size != 0 && uvIds.size != triangles.size)
        return false;
    if (!triplesBelow(uvIds, mesh.vector(UvsField).size))
        return false;
    const LegacyBufferTable::Vector textures = mesh.vector(TexturesField);
    for (uint64_t i = 0; i < textures.size; ++i) {
        const LegacyBufferTable::Vector list = mesh.tableAt(TexturesField, i).vector(TextureTrianglesField);
        for (uint64_t k = 0; k < list.size; ++k) {
            if (element<uint32_t>(list, k) >= triangles.size)
                return false;
        }
    }
    return true;
}

} // namespace

uint64_t writeTextureFlatBuffers(LegacyBufferBuilder &builder, const HolmvarenMesh::Texture &texture)
{
    const ImageTables images = writeImageTables(builder, texture.image.get());
    std::vector<uint32_t> triangles;
    triangles.reserve(texture.triangles.size());
    for (const uint64_t t : texture.triangles)
        triangles.push_back(uint32_t(t));
    const uint64_t trianglesRef = builder.createVector(triangles.data(), triangles.size());

    const uint64_t start = builder.startTable();
    builder.addOffset(AlphaImageField, images.alpha);
    builder.addOffset(TextureTrianglesField, trianglesRef);
    builder.addOffset(ColourImageField, images.colour);
    return builder.endTable(start);
}

void readTextureFlatBuffers(const LegacyBufferTable &table, HolmvarenMesh::Texture &texture)
{
    texture.image = readImageTables(table.table(ColourImageField), table.table(AlphaImageField));

    const LegacyBufferTable::Vector triangles = table.vector(TextureTrianglesField);
    texture.triangles.clear();
    texture.triangles.reserve(triangles.size);
    for (uint64_t i = 0; i < triangles.size; ++i)
        texture.triangles.push_back(element<uint32_t>(triangles, i));
}

uint64_t writeMeshFlatBuffers(LegacyBufferBuilder &builder, const HolmvarenMesh &mesh, uint64_t *cloudTable)
{
    const uint64_t cloudRef = writeCloudTable(builder, mesh);
    if (cloudTable)
        *cloudTable = cloudRef;
    std::vector<uint64_t> textures;
    textures.reserve(mesh.textures().size());
    for (const HolmvarenMesh::Texture &texture : mesh.textures())
        textures.push_back(writeTextureFlatBuffers(builder, texture));
    const uint64_t texturesRef = builder.createOffsetVector(textures.data(), textures.size());

    std::vector<legacy::FbUv> uvs;
    uvs.reserve(mesh.uvPositions().size());
    for (const HolmvarenMesh::UvPosition &uv : mesh.uvPositions())
        uvs.push_back(legacy::FbUv{uv.u, uv.v});
    const uint64_t uvsRef = builder.createStructVector(uvs.data(), uvs.size());
    const std::vector<legacy::FbTriangle> uvIds = triangleStructs(mesh.triangleUvIds());
    const uint64_t uvIdsRef = builder.createStructVector(uvIds.data(), uvIds.size());
    const std::vector<legacy::FbTriangle> triangles = triangleStructs(mesh.triangles());
    const uint64_t trianglesRef = builder.createStructVector(triangles.data(), triangles.size());

    const uint64_t start = builder.startTable();
    builder.addOffset(TexturesField, texturesRef);
    builder.addOffset(UvsField, uvsRef);
    builder.addOffset(UvIdsField, uvIdsRef);
    builder.addOffset(TrianglesField, trianglesRef);
    builder.addOffset(CloudField, cloudRef);
    return builder.endTable(start);
}

void readMeshFlatBuffers(const LegacyBufferTable &table, HolmvarenMesh &mesh)
{
    readCloudTable(table.table(CloudField), mesh);
    readTriples(table.vector(TrianglesField), mesh.triangles());
    readTriples(table.vector(UvIdsField), mesh.triangleUvIds());
    const LegacyBufferTable::Vector uvs = table.vector(UvsField);
    mesh.uvPositions().clear();
    mesh.uvPositions().reserve(uvs.size);
    for (uint64_t i = 0; i < uvs.size; ++i) {
        const auto uv = element<legacy::FbUv>(uvs, i);
        mesh.uvPositions().push_back(HolmvarenMesh::UvPosition{uv.u, uv.v});
    }
    mesh.textures().clear();
    const uint64_t textureCount = table.vector(TexturesField).size;
    mesh.textures().reserve(textureCount);
    for (uint64_t i = 0; i < textureCount; ++i) {
        HolmvarenMesh::Texture texture;
        readTextureFlatBuffers(table.tableAt(TexturesField, i), texture);
        mesh.textures().push_back(std::move(texture));
    }
}

uint64_t writeVolumeMeshFlatBuffers(LegacyBufferBuilder &builder, const HolmvarenMesh &mesh)
{
    const uint64_t cloudRef = writeCloudTable(builder, mesh);
    const std::vector<legacy::FbTriangle> triangles = triangleStructs(mesh.triangles());
    const uint64_t trianglesRef = builder.createStructVector(triangles.data(), triangles.size());
    const uint64_t start = builder.startTable();
    builder.addOffset(TrianglesField, trianglesRef);
    builder.addOffset(CloudField, cloudRef);
    return builder.endTable(start);
}

void readVolumeMeshFlatBuffers(const LegacyBufferTable &table, HolmvarenMesh &mesh)
{
    readCloudTable(table.table(CloudField), mesh);
    readTriples(table.vector(TrianglesField), mesh.triangles());
}

bool verifyMeshTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.fieldPosition(table, CloudField) != 0 && v.verifyTableField(table, CloudField, verifyCloudTable)
           && v.verifyVectorField(table, TrianglesField, sizeof(legacy::FbTriangle))
           && v.verifyVectorField(table, UvIdsField, sizeof(legacy::FbTriangle))
           && v.verifyVectorField(table, UvsField, sizeof(legacy::FbUv))
           && v.verifyTableVectorField(table, TexturesField, verifyTextureTable) && meshIndicesValid(v, table);
}

bool verifyVolumeMeshTable(LegacyBufferVerifier &v, uint64_t table)
{
    return verifyMeshTable(v, table);
}
