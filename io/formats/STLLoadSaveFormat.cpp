#include "io/formats/MeshExchangeFormats.h"

#include "io/formats/ByteOrder.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/NumberText.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenMesh.h"

namespace {

void appendTriple(QByteArray &out, const char *prefix, float x, float y, float z)
{
    out += prefix;
    numbertext::appendGeneral(out, x);
    out += ' ';
    numbertext::appendGeneral(out, y);
    out += ' ';
    numbertext::appendGeneral(out, z);
    out += '\n';
}

void appendBinaryTriangle(QByteArray &out, const Eigen::Vector3f &normal, const PointXYZRGBL *corners[3])
{
    for (int k = 0; k < 3; ++k)
        bytes::appendLittle(out, normal[k]);
    for (int c = 0; c < 3; ++c) {
        bytes::appendLittle(out, corners[c]->x);
        bytes::appendLittle(out, corners[c]->y);
        bytes::appendLittle(out, corners[c]->z);
    }
    bytes::appendLittle<std::uint16_t>(out, 0);
}

void appendTextTriangle(QByteArray &out, const Eigen::Vector3f &normal, const PointXYZRGBL *corners[3])
{
    appendTriple(out, " facet normal ", normal.x(), normal.y(), normal.z());
    out += "  outer loop\n";
    for (int c = 0; c < 3; ++c)
        appendTriple(out, "   vertex ", corners[c]->x, corners[c]->y, corners[c]->z);
    out += "  endloop\n endfacet\n";
}

} // namespace

LoadSaveResult STLLoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const
{
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_mesh_error", QStringLiteral("STL"), "file_error");
    FormatProgress progress(options, mesh.triangles().size());
    QByteArray &out = file.buffer();
    const QByteArray name = mesh.name.toUtf8();
    if (binary) {
        out.append(QByteArray(80, '\0'));
        bytes::appendLittle<std::uint32_t>(out, static_cast<std::uint32_t>(mesh.triangles().size()));
    } else {
        out += "solid " + name + "\n";
    }
    for (const HolmvarenMesh::Triangle &triangle : mesh.triangles()) {
        const PointXYZRGBL *corners[3] = {&mesh.point(triangle[0]), &mesh.point(triangle[1]),
                                          &mesh.point(triangle[2])};
        const Eigen::Vector3f normal = HolmvarenMesh::triangleNormal(*corners[0], *corners[1], *corners[2]);
        if (binary)
            appendBinaryTriangle(out, normal, corners);
        else
            appendTextTriangle(out, normal, corners);
        file.flushIfFull();
        progress.unit();
    }
    if (!binary)
        out += "endsolid " + name + "\n";
    if (!file.commit())
        return loadSaveError("save_mesh_error", binary ? QStringLiteral("binary STL") : QStringLiteral("STL"),
                             "write_error");
    return {};
}

LoadSaveResult STLLoadSaveFormat::load(LoadSaveOptions &, std::shared_ptr<HolmvarenMesh> &) const
{
    return loadSaveFailure(QStringLiteral("Error at loading STL - unknown format"));
}
