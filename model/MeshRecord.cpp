#include "model/MeshRecord.h"

#include "camera/CompressedImageCodec.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"
#include "model/PerPointArrays.h"
#include "model/PointRunCodecs.h"
#include "model/RecordSupport.h"
#include "model/RenderedObjectRecord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace HolmvarenAvro {
namespace {

using Triple = std::array<std::uint32_t, 3>;
static_assert(sizeof(Triple) == 3 * sizeof(int32_t), "triples are three packed ints");

// Writes triples (records of three ints) as one array block; their ints go
// out in bulk, the same bytes as three encodeInt per triple.
void encodeTriples(avro::Encoder &e, const std::vector<Triple> &values)
{
    encodeBulk(e, values, [&](const Triple *t, std::size_t n) {
        e.encodeInts(reinterpret_cast<const int32_t *>(t->data()), 3 * n);
    });
}

// Replaces values with the triples of an array.
void decodeTriples(avro::Decoder &d, std::vector<Triple> &values)
{
    values.clear();
    // Each triple takes three varints of at least one byte.
    decodeArrayBulk(d, values, 3,
                    [&](Triple *t, std::size_t n) { d.decodeInts(reinterpret_cast<int32_t *>(t->data()), 3 * n); });
}

} // namespace

void encodeTuple3i(avro::Encoder &e, const std::array<std::uint32_t, 3> &value)
{
    e.encodeInt(int32_t(value[0]));
    e.encodeInt(int32_t(value[1]));
    e.encodeInt(int32_t(value[2]));
}

void decodeTuple3i(avro::Decoder &d, std::array<std::uint32_t, 3> &value)
{
    value[0] = uint32_t(d.decodeInt());
    value[1] = uint32_t(d.decodeInt());
    value[2] = uint32_t(d.decodeInt());
}

void encodeMeshTextureUV(avro::Encoder &e, const HolmvarenMesh::UvPosition &value)
{
    e.encodeFloat(value.u);
    e.encodeFloat(value.v);
}

void decodeMeshTextureUV(avro::Decoder &d, HolmvarenMesh::UvPosition &value)
{
    value.u = d.decodeFloat();
    value.v = d.decodeFloat();
}

void encodeMeshTexture(CachingEncoder &e, const HolmvarenMesh::Texture &texture)
{
    const auto *compressed = dynamic_cast<const CompressedRgbaImageContainer *>(texture.image.get());
    if (compressed) {
        encodeCompressedImage(e, *compressed);
    } else {
        // Other containers are compressed for the record.
        const CompressedRgbaImageContainer converted(texture.image ? texture.image->image() : QImage());
        encodeCompressedImage(e, converted);
    }
    encodeArray(e, texture.triangles, [&](uint64_t t) { e.encodeLong(int64_t(t)); });
}

void decodeMeshTexture(CachingDecoder &d, HolmvarenMesh::Texture &texture)
{
    auto image = std::make_unique<CompressedRgbaImageContainer>();
    decodeCompressedImage(d, *image);
    texture.image = std::move(image);
    texture.triangles.clear();
    decodeArray(d, texture.triangles, [&] { return uint64_t(d.decodeLong()); });
}

void encodeMesh(CachingEncoder &e, const HolmvarenMesh &mesh)
{
    encodeRenderedObject(e, mesh);
    const Origin &o = mesh.origin();
    encodeVector3d(e, Eigen::Vector3d(o.x, o.y, o.z));
    e.encodeInt(mesh.id());

    const HolmvarenCloud::PointVector &points = *mesh.points();
    encodePositions(e, points);
    encodeColours(e, points);
    encodeTriples(e, mesh.triangles());
    encodeTriples(e, mesh.triangleUvIds());
    encodeBulk(e, mesh.uvPositions(), [&](const HolmvarenMesh::UvPosition *uv, std::size_t n) {
        e.encodeFloats(&uv->u, n, 2, sizeof(HolmvarenMesh::UvPosition));
    });
    encodeArray(e, mesh.textures(), [&](const HolmvarenMesh::Texture &t) { encodeMeshTexture(e, t); });
    encodeSelection(e, points);
}

void decodeMesh(CachingDecoder &d, HolmvarenMesh &mesh)
{
    HolmvarenCloud::PointVector &points = *mesh.points();
    points.clear();
    decodeRenderedObject(d, mesh);
    Eigen::Vector3d origin;
    decodeVector3d(d, origin);
    mesh.setOrigin(Origin{origin.x(), origin.y(), origin.z()});
    mesh.setId(d.decodeInt());

    decodePositions(d, points);
    decodeColours(d, points);
    decodeTriples(d, mesh.triangles());
    decodeTriples(d, mesh.triangleUvIds());
    mesh.uvPositions().clear();
    decodeArrayBulk(d, mesh.uvPositions(), sizeof(HolmvarenMesh::UvPosition), [&](HolmvarenMesh::UvPosition *uv, std::size_t n) {
        d.decodeFloats(&uv->u, n, 2, sizeof(HolmvarenMesh::UvPosition));
    });
    mesh.textures().clear();
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (std::size_t i = 0; i < n; ++i) {
            HolmvarenMesh::Texture texture;
            decodeMeshTexture(d, texture);
            mesh.textures().push_back(std::move(texture));
        }
    }
    decodeSelection(d, points);
    mesh.resetHistory();
    if (!mesh.hasValidIndices())
        throwDecodingFailed();
}

} // namespace HolmvarenAvro
