#include "model/MeshRecord.h"

#include "camera/CompressedImageCodec.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"
#include "model/PerPointArrays.h"
#include "model/RecordSupport.h"
#include "model/RenderedObjectRecord.h"

#include <memory>
#include <vector>

namespace HolmvarenAvro {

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
    encodePerPoint(e, points, [&](const PointXYZRGBL &p) {
        e.encodeFloat(p.x);
        e.encodeFloat(p.y);
        e.encodeFloat(p.z);
    });
    encodePerPoint(e, points, [&](const PointXYZRGBL &p) {
        const uint8_t rgba[4] = {p.red, p.green, p.blue, p.alpha};
        e.encodeFixed(rgba, 4);
    });
    encodeArray(e, mesh.triangles(), [&](const HolmvarenMesh::Triangle &t) { encodeTuple3i(e, t); });
    encodeArray(e, mesh.triangleUvIds(), [&](const HolmvarenMesh::UvTriple &t) { encodeTuple3i(e, t); });
    encodeArray(e, mesh.uvPositions(), [&](const HolmvarenMesh::UvPosition &uv) { encodeMeshTextureUV(e, uv); });
    encodeArray(e, mesh.textures(), [&](const HolmvarenMesh::Texture &t) { encodeMeshTexture(e, t); });
    encodePerPoint(e, points, [&](const PointXYZRGBL &p) { e.encodeBool(p.isSelected()); });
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

    decodePerPoint(d, points, [&](PointXYZRGBL &p) {
        p.x = d.decodeFloat();
        p.y = d.decodeFloat();
        p.z = d.decodeFloat();
    });
    std::vector<uint8_t> rgba;
    decodePerPoint(d, points, [&](PointXYZRGBL &p) {
        d.decodeFixed(4, rgba);
        p.red = rgba[0];
        p.green = rgba[1];
        p.blue = rgba[2];
        p.alpha = rgba[3];
    });
    mesh.triangles().clear();
    decodeArray(d, mesh.triangles(), [&] {
        HolmvarenMesh::Triangle t;
        decodeTuple3i(d, t);
        return t;
    });
    mesh.triangleUvIds().clear();
    decodeArray(d, mesh.triangleUvIds(), [&] {
        HolmvarenMesh::UvTriple t;
        decodeTuple3i(d, t);
        return t;
    });
    mesh.uvPositions().clear();
    decodeArray(d, mesh.uvPositions(), [&] {
        HolmvarenMesh::UvPosition uv;
        decodeMeshTextureUV(d, uv);
        return uv;
    });
    mesh.textures().clear();
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (std::size_t i = 0; i < n; ++i) {
            HolmvarenMesh::Texture texture;
            decodeMeshTexture(d, texture);
            mesh.textures().push_back(std::move(texture));
        }
    }
    decodePerPoint(d, points, [&](PointXYZRGBL &p) { p.setSelected(d.decodeBool()); });
    mesh.resetHistory();
    if (!mesh.hasValidIndices())
        throwDecodingFailed();
}

} // namespace HolmvarenAvro
