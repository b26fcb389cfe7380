#include "io/cad/LandXMLLoadSaveFormat.h"

#include "io/cad/LandXMLReader.h"
#include "io/cad/LandXMLWriter.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenVolume.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QFile>

namespace {

const QString Label = QStringLiteral("LandXML");

template <typename T> struct Keys;
template <> struct Keys<HolmvarenMesh>
{
    static constexpr const char *save = "save_mesh_error";
    static constexpr const char *load = "load_mesh_error";
};
template <> struct Keys<HolmvarenVolume>
{
    static constexpr const char *save = "save_volume_error";
    static constexpr const char *load = "load_volume_error";
};
template <> struct Keys<HolmvarenGeometryData>
{
    static constexpr const char *save = "save_cad_error";
    static constexpr const char *load = "load_cad_error";
};

void writeObject(LandXMLWriter &writer, const HolmvarenMesh &mesh, const std::optional<std::set<int>> &,
                 Approximator::Proxy *progress)
{
    writer.writeMeshSurfaces(mesh, progress);
}

void writeObject(LandXMLWriter &writer, const HolmvarenVolume &volume, const std::optional<std::set<int>> &,
                 Approximator::Proxy *progress)
{
    writer.writeVolume(volume, progress);
}

void writeObject(LandXMLWriter &writer, const HolmvarenGeometryData &data, const std::optional<std::set<int>> &layers,
                 Approximator::Proxy *progress)
{
    writer.writeGeometryData(data, layers, progress);
}

void readObject(LandXMLReader &reader, HolmvarenMesh &mesh)
{
    reader.readMesh(mesh);
}

void readObject(LandXMLReader &reader, HolmvarenGeometryData &data)
{
    reader.readGeometryData(data);
    data.assignMissingUids<HolmvarenGeometryData::Point>();
    data.assignMissingUids<HolmvarenGeometryData::Line>();
    Q_EMIT data.geomDataModelChanged(false);
    if (!data.rendered) {
        data.rendered = true;
        data.notifyRenderChanged();
    }
}

} // namespace

template <typename T> LoadSaveResult LandXMLLoadSaveFormat<T>::save(LoadSaveOptions &options, const T &data) const
{
    const FileCoordinates coordinates(options);
    // Written all or nothing: an existing file stays until the document is complete.
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError(Keys<T>::save, Label, "file_error");
    LandXMLWriter writer(&file.device(), coordinates.handler().horizontalUnit());
    writer.writeHeader();
    writeObject(writer, data, layers, options.progress);
    writer.writeFooter();
    if (writer.hasError() || !file.commit())
        return loadSaveError(Keys<T>::save, Label, "write_error");
    return LoadSaveResult{};
}

template <typename T>
LoadSaveResult LandXMLLoadSaveFormat<T>::load(LoadSaveOptions &options, typename LoadSaveTarget<T>::type &data) const
{
    if constexpr (std::is_same_v<T, HolmvarenVolume>) {
        return unknownFormatLoad();
    } else {
        const FileCoordinates coordinates(options);
        QFile file(options.fileName);
        if (!file.open(QIODevice::ReadOnly))
            return loadSaveError(Keys<T>::load, Label, "file_error");
        if (!data)
            data = std::make_shared<T>();
        LandXMLReader reader(&file, coordinates.handler());
        readObject(reader, *data);
        return LoadSaveResult{};
    }
}

template class LandXMLLoadSaveFormat<HolmvarenMesh>;
template class LandXMLLoadSaveFormat<HolmvarenVolume>;
template class LandXMLLoadSaveFormat<HolmvarenGeometryData>;
