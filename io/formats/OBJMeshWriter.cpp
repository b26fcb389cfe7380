#include "io/formats/OBJLoadSaveFormat.h"

#include "camera/AbstractImageContainer.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/NumberText.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenMesh.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

const QString kLabel = QStringLiteral("OBJ");

void appendIndex(QByteArray &out, std::uint32_t index)
{
    numbertext::appendInteger(out, static_cast<long long>(index) + 1);
}

void appendVertices(QByteArray &out, const HolmvarenMesh &mesh, const FileCoordinates &coordinates, bool colors,
                    SaveFile &file)
{
    const Origin origin = mesh.origin();
    for (const PointXYZRGBL *point = mesh.pointsBegin(); point != mesh.pointsEnd(); ++point) {
        const Eigen::Vector3d position = coordinates.toFile(origin, *point);
        out += "v";
        for (int k = 0; k < 3; ++k) {
            out += ' ';
            numbertext::appendScientific(out, position[k], 17);
        }
        if (colors) {
            for (std::uint8_t channel : {point->red, point->green, point->blue}) {
                out += ' ';
                numbertext::appendGeneral(out, double(channel / 255.0f));
            }
        }
        out += '\n';
        file.flushIfFull();
    }
}

QString atlasImageName(const QString &base, std::size_t atlas, const AbstractImageContainer &image)
{
    return QStringLiteral("%1_%2.%3").arg(base).arg(1001 + atlas).arg(image.hasAlphaChannel() ? "png" : "jpg");
}

// Writes the image all or nothing; a failure leaves the result alone.
void writeAtlasImage(const QString &path, const AbstractImageContainer &container)
{
    const QImage image = container.image();
    SaveFile file(path);
    if (image.isNull() || !file.open())
        return;
    if (image.save(&file.device(), QFileInfo(path).suffix().toLatin1().constData()))
        file.commit();
}

} // namespace

LoadSaveResult OBJLoadSaveFormat<HolmvarenMesh>::save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const
{
    const FileCoordinates coordinates(options);
    const bool textured = useTexture && mesh.hasTextures() && mesh.triangleUvIds().size() == mesh.triangles().size();
    const QFileInfo info(options.fileName);
    const QString base = info.completeBaseName();
    const QDir folder = info.absoluteDir();
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_mesh_error", kLabel, "file_error");
    FormatProgress progress(options, 3);
    QByteArray &out = file.buffer();
    out += "#" + mesh.name.toUtf8() + "\n";
    if (textured)
        out += "mtllib " + base.toUtf8() + ".mtl\n";
    appendVertices(out, mesh, coordinates, colors, file);
    progress.units(1);
    if (!textured) {
        for (const HolmvarenMesh::Triangle &triangle : mesh.triangles()) {
            out += "f";
            for (std::uint32_t index : triangle) {
                out += ' ';
                appendIndex(out, index);
            }
            out += '\n';
            file.flushIfFull();
        }
        progress.units(2);
        if (!file.commit())
            return loadSaveError("save_mesh_error", kLabel, "write_error");
        return {};
    }

    for (const HolmvarenMesh::UvPosition &uv : mesh.uvPositions()) {
        out += "vt ";
        numbertext::appendGeneral(out, uv.u);
        out += ' ';
        numbertext::appendGeneral(out, uv.v);
        out += '\n';
        file.flushIfFull();
    }
    for (std::size_t atlas = 0; atlas < mesh.textures().size(); ++atlas) {
        out += "usemtl TextureAtlas_" + QByteArray::number(qulonglong(1001 + atlas)) + "\n";
        for (std::uint64_t t : mesh.texture(atlas).triangles) {
            const HolmvarenMesh::Triangle &triangle = mesh.triangle(t);
            const HolmvarenMesh::UvTriple &uv = mesh.triangleUvId(t);
            out += "f";
            for (int c = 0; c < 3; ++c) {
                out += ' ';
                appendIndex(out, triangle[c]);
                out += '/';
                appendIndex(out, uv[c]);
            }
            out += '\n';
            file.flushIfFull();
        }
    }
    progress.units(1);
    if (!file.commit())
        return loadSaveError("save_mesh_error", kLabel, "write_error");

    SaveFile materials(folder.absoluteFilePath(base + ".mtl"));
    if (!materials.open())
        return loadSaveError("save_mesh_error", kLabel, "file_error");
    for (std::size_t atlas = 0; atlas < mesh.textures().size(); ++atlas) {
        const AbstractImageContainer &image = *mesh.texture(atlas).image;
        const QString imageName = atlasImageName(base, atlas, image);
        materials.buffer() += "newmtl TextureAtlas_" + QByteArray::number(qulonglong(1001 + atlas)) +
                               "\nKa 1.0 1.0 1.0\nKd 1.0 1.0 1.0\nKs 0.0 0.0 0.0\nTr 0.0\nillum 2\nmap_Kd " +
                               imageName.toUtf8() + "\n";
        writeAtlasImage(folder.absoluteFilePath(imageName), image);
    }
    progress.units(1);
    if (!materials.commit())
        return loadSaveError("save_mesh_error", kLabel, "write_error");
    return {};
}
