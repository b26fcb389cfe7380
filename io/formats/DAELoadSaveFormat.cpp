#include "io/formats/MeshExchangeFormats.h"

#include "io/formats/FormatIdentity.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenMesh.h"

#include <QDateTime>
#include <QXmlStreamWriter>

namespace {

const QString kMaterial = QStringLiteral("DefaultMaterial0");

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

void writeColor(QXmlStreamWriter &xml, const char *element, const char *sid, const char *value)
{
    xml.writeStartElement(element);
    xml.writeStartElement("color");
    xml.writeAttribute("sid", sid);
    xml.writeCharacters(value);
    xml.writeEndElement();
    xml.writeEndElement();
}

void writeAsset(QXmlStreamWriter &xml)
{
    const QTime time = QTime::currentTime();
    const QDate date = QDate::currentDate();
    const QString stamp = date.toString(QStringLiteral("yyyy-MM-dd")) + "T" + time.toString(QStringLiteral("HH:mm:ss")) + "Z";
    xml.writeStartElement("asset");
    xml.writeStartElement("contributor");
    xml.writeTextElement("author", formats::ProgramName);
    xml.writeTextElement("authoring_tool", formats::ProgramTitle);
    xml.writeEndElement();
    xml.writeTextElement("created", stamp);
    xml.writeTextElement("modified", stamp);
    // Mesh coordinates are metres with z up.
    xml.writeEmptyElement("unit");
    xml.writeAttribute("name", "meter");
    xml.writeAttribute("meter", "1");
    xml.writeTextElement("up_axis", "Z_UP");
    xml.writeEndElement();
}

void writeEffectAndMaterial(QXmlStreamWriter &xml)
{
    xml.writeStartElement("library_effects");
    xml.writeStartElement("effect");
    xml.writeAttribute("id", kMaterial + "-fx");
    xml.writeAttribute("name", kMaterial);
    xml.writeStartElement("profile_COMMON");
    xml.writeStartElement("technique");
    xml.writeAttribute("sid", "standard");
    xml.writeStartElement("phong");
    writeColor(xml, "emission", "emission", "0 0 0 0");
    writeColor(xml, "ambient", "ambient", "0 0 0 1");
    writeColor(xml, "diffuse", "diffuse", "0.6 0.6 0.6 1");
    writeColor(xml, "specular", "specular", "0 0 0 1");
    xml.writeStartElement("shininess");
    xml.writeStartElement("float");
    xml.writeAttribute("sid", "shininess");
    xml.writeCharacters("0");
    xml.writeEndElement();
    xml.writeEndElement();
    writeColor(xml, "reflective", "reflective", "0 0 0 0");
    for (int i = 0; i < 5; ++i)
        xml.writeEndElement(); // phong, technique, profile_COMMON, effect, library_effects

    xml.writeStartElement("library_materials");
    xml.writeStartElement("material");
    xml.writeAttribute("id", kMaterial);
    xml.writeAttribute("name", kMaterial);
    xml.writeEmptyElement("instance_effect");
    xml.writeAttribute("url", "#" + kMaterial + "-fx");
    xml.writeEndElement();
    xml.writeEndElement();
}

// A source of three floats per vertex: positions or colours.
void writeSource(QXmlStreamWriter &xml, const HolmvarenMesh &mesh, const QString &id, const char *params[3],
                 bool colors, FormatProgress &progress)
{
    const std::size_t n = mesh.size();
    xml.writeStartElement("source");
    xml.writeAttribute("id", id);
    xml.writeAttribute("name", id);
    xml.writeStartElement("float_array");
    xml.writeAttribute("id", id + "-array");
    xml.writeAttribute("count", QString::number(3 * n));
    QString text;
    for (const PointXYZRGBL *point = mesh.pointsBegin(); point != mesh.pointsEnd(); ++point) {
        progress.unit();
        if (colors) {
            text += number(point->red / 255.0) + ' ' + number(point->green / 255.0) + ' ' +
                    number(point->blue / 255.0) + ' ';
        } else {
            text += number(point->x) + ' ' + number(point->y) + ' ' + number(point->z) + ' ';
        }
    }
    xml.writeCharacters(text);
    xml.writeEndElement();
    xml.writeStartElement("technique_common");
    xml.writeStartElement("accessor");
    xml.writeAttribute("count", QString::number(n));
    xml.writeAttribute("offset", "0");
    xml.writeAttribute("source", "#" + id + "-array");
    xml.writeAttribute("stride", "3");
    for (int k = 0; k < 3; ++k) {
        xml.writeEmptyElement("param");
        xml.writeAttribute("name", params[k]);
        xml.writeAttribute("type", "float");
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

void writeGeometry(QXmlStreamWriter &xml, const HolmvarenMesh &mesh, bool colors, FormatProgress &progress)
{
    xml.writeStartElement("library_geometries");
    xml.writeStartElement("geometry");
    xml.writeAttribute("id", "meshId0");
    xml.writeAttribute("name", "meshId0_name");
    xml.writeStartElement("mesh");
    const char *xyz[3] = {"X", "Y", "Z"};
    writeSource(xml, mesh, QStringLiteral("meshId0-positions"), xyz, false, progress);
    if (colors) {
        const char *rgb[3] = {"R", "G", "B"};
        writeSource(xml, mesh, QStringLiteral("meshId0-colors"), rgb, true, progress);
    }
    xml.writeStartElement("vertices");
    xml.writeAttribute("id", "meshId0-vertices");
    xml.writeEmptyElement("input");
    xml.writeAttribute("semantic", "POSITION");
    xml.writeAttribute("source", "#meshId0-positions");
    if (colors) {
        xml.writeEmptyElement("input");
        xml.writeAttribute("semantic", "COLOR");
        xml.writeAttribute("source", "#meshId0-colors");
    }
    xml.writeEndElement();

    xml.writeStartElement("polylist");
    xml.writeAttribute("count", QString::number(mesh.triangles().size()));
    xml.writeAttribute("material", kMaterial);
    xml.writeEmptyElement("input");
    xml.writeAttribute("offset", "0");
    xml.writeAttribute("semantic", "VERTEX");
    xml.writeAttribute("source", "#meshId0-vertices");
    QString counts;
    for (std::size_t t = 0; t < mesh.triangles().size(); ++t) {
        progress.unit();
        counts += QStringLiteral("3 ");
    }
    xml.writeTextElement("vcount", counts);
    QString indices;
    for (const HolmvarenMesh::Triangle &triangle : mesh.triangles()) {
        progress.unit();
        for (std::uint32_t index : triangle)
            indices += QString::number(index) + ' ';
    }
    xml.writeTextElement("p", indices);
    for (int i = 0; i < 4; ++i)
        xml.writeEndElement(); // polylist, mesh, geometry, library_geometries
}

void writeScene(QXmlStreamWriter &xml, const HolmvarenMesh &mesh)
{
    xml.writeStartElement("library_visual_scenes");
    xml.writeStartElement("visual_scene");
    xml.writeAttribute("id", "scene0");
    xml.writeAttribute("name", "scene0");
    xml.writeStartElement("node");
    xml.writeAttribute("id", mesh.name);
    xml.writeAttribute("name", mesh.name);
    xml.writeTextElement("matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
    xml.writeStartElement("instance_geometry");
    xml.writeAttribute("url", "#meshId0");
    xml.writeStartElement("bind_material");
    xml.writeStartElement("technique_common");
    xml.writeEmptyElement("instance_material");
    xml.writeAttribute("symbol", kMaterial);
    xml.writeAttribute("target", "#" + kMaterial);
    for (int i = 0; i < 6; ++i)
        xml.writeEndElement(); // technique_common ... library_visual_scenes
    xml.writeStartElement("scene");
    xml.writeEmptyElement("instance_visual_scene");
    xml.writeAttribute("url", "#scene0");
    xml.writeEndElement();
}

} // namespace

LoadSaveResult DAELoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const
{
    const QString label = QStringLiteral("DAE");
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_mesh_error", label, "file_error");
    FormatProgress progress(options, 2 * mesh.triangles().size() + 2 * mesh.size());
    QXmlStreamWriter xml(&file.device());
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("COLLADA");
    xml.writeDefaultNamespace(QStringLiteral("http://www.collada.org/2005/11/COLLADASchema"));
    xml.writeAttribute("version", "1.4.1");
    writeAsset(xml);
    writeEffectAndMaterial(xml);
    writeGeometry(xml, mesh, colors, progress);
    writeScene(xml, mesh);
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit())
        return loadSaveError("save_mesh_error", label, "write_error");
    return {};
}

LoadSaveResult DAELoadSaveFormat::load(LoadSaveOptions &, std::shared_ptr<HolmvarenMesh> &) const
{
    return loadSaveFailure(QStringLiteral("Error at loading DAE - unknown format"));
}
