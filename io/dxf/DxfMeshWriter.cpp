#include "io/dxf/DXFLoadSaveFormat.h"

#include "io/dxf/DxfWriter.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenMesh.h"

LoadSaveResult DXFLoadSaveFormat<HolmvarenMesh>::save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const
{
    const QString label = QStringLiteral("DXF");
    const FileCoordinates coordinates(options);
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_mesh_error", label, "file_error");
    // A layer needs a name: an unnamed mesh goes to layer "0".
    const QString layer = mesh.name.isEmpty() ? QStringLiteral("0") : mesh.name;
    {
        DxfWriter writer(&file.device());
        FormatProgress progress(options, mesh.triangles().size());
        writer.setupLayers();
        const PointXYZRGBL *points = mesh.pointsBegin();
        for (const HolmvarenMesh::Triangle &triangle : mesh.triangles()) {
            writer.writeThickPolylineHead(layer, "AcDb3dPolyline", 0.0, 9);
            for (const std::uint32_t corner : triangle) {
                writer.writeVertexHead(layer, "AcDb3dPolylineVertex");
                writer.writeCoordinates(10, coordinates.toFile(mesh.origin(), points[corner]));
            }
            writer.writeSeqEnd();
            progress.unit();
        }
        writer.finish();
        if (writer.failed())
            return loadSaveError("save_mesh_error", label, "write_error");
    }
    if (!file.commit())
        return loadSaveError("save_mesh_error", label, "write_error");
    return LoadSaveResult{};
}

LoadSaveResult DXFLoadSaveFormat<HolmvarenMesh>::load(LoadSaveOptions &, std::shared_ptr<HolmvarenMesh> &) const
{
    throwNotImplemented();
}

bool writeOrthophotoFrameDxf(const QString &fileName, double x, double y, double width, double height)
{
    SaveFile file(fileName);
    if (!file.open())
        return false;
    DxfWriter::Layer frames;
    frames.name = QStringLiteral("Frames");
    frames.trueColor = 0xFF0000u;
    frames.lineWeight = 1.0f;
    frames.locked = true;
    {
        DxfWriter writer(&file.device());
        writer.writeHeader({frames});
        writer.writePolyline3d(frames.name, 0xFF0000u, 1.0f, true,
                               {{x, y, 0.0}, {x + width, y, 0.0}, {x + width, y + height, 0.0}, {x, y + height, 0.0}});
        writer.finish();
        if (writer.failed())
            return false;
    }
    return file.commit();
}
