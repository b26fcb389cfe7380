#include "model/VolumeTable.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/HolmvarenVolume.h"
#include "model/MeshTable.h"

#include <cstring>
#include <vector>

namespace {

struct FbPointD
{
    double x, y;
};
static_assert(sizeof(FbPointD) == 16, "polygon point struct is 16 bytes");

// FbVolume field offsets (4 + 2 id).
enum VolumeField : uint16_t {
    Name = 4,
    Rendered = 6,
    Fill = 8,
    Cut = 10,
    Area2D = 12,
    Area3D = 14,
    Polygon = 16,
    PolygonGenerated = 18,
    MeshBefore = 20,
    MeshAfter = 22,
    MeshDiff = 24,
};

constexpr uint16_t PolygonPoints = 4;

void readMesh(const LegacyBufferTable &table, uint16_t voffset, HolmvarenMesh &mesh)
{
    const LegacyBufferTable meshTable = table.table(voffset);
    if (!meshTable.isNull())
        readVolumeMeshFlatBuffers(meshTable, mesh);
}

} // namespace

uint64_t writeVolumeFlatBuffers(LegacyBufferBuilder &builder, const HolmvarenVolume &volume)
{
    const uint64_t name = builder.createFlatbufferString(volume.name);
    std::vector<FbPointD> points;
    points.reserve(volume.selectionPolygon.size());
    for (const QPointF &p : volume.selectionPolygon)
        points.push_back({p.x(), p.y()});
    const uint64_t pointVector = builder.createStructVector(points.data(), points.size());
    const uint64_t polygonStart = builder.startTable();
    builder.addOffset(PolygonPoints, pointVector);
    const uint64_t polygon = builder.endTable(polygonStart);
    const uint64_t before = writeVolumeMeshFlatBuffers(builder, *volume.meshBefore);
    const uint64_t after = writeVolumeMeshFlatBuffers(builder, *volume.meshAfter);
    const uint64_t diff = writeVolumeMeshFlatBuffers(builder, *volume.meshDiff);

    const uint64_t start = builder.startTable();
    builder.addScalar<double>(Area3D, volume.area3D, 0.0);
    builder.addScalar<double>(Area2D, volume.area2D, 0.0);
    builder.addScalar<double>(Cut, volume.cut, 0.0);
    builder.addScalar<double>(Fill, volume.fill, 0.0);
    builder.addOffset(MeshDiff, diff);
    builder.addOffset(MeshAfter, after);
    builder.addOffset(MeshBefore, before);
    builder.addOffset(Polygon, polygon);
    builder.addOffset(Name, name);
    builder.addScalar<uint8_t>(PolygonGenerated, volume.selectionPolygonGenerated ? 1 : 0, 0);
    builder.addScalar<uint8_t>(Rendered, volume.rendered ? 1 : 0, 0);
    return builder.endTable(start);
}

void readVolumeFlatBuffers(const LegacyBufferTable &table, HolmvarenVolume &volume)
{
    volume.name = table.string(Name);
    volume.rendered = table.scalar<uint8_t>(Rendered, 0) != 0;
    volume.fill = table.scalar<double>(Fill, 0.0);
    volume.cut = table.scalar<double>(Cut, 0.0);
    volume.area2D = table.scalar<double>(Area2D, 0.0);
    volume.area3D = table.scalar<double>(Area3D, 0.0);

    volume.selectionPolygon.clear();
    const LegacyBufferTable polygon = table.table(Polygon);
    if (!polygon.isNull()) {
        const LegacyBufferTable::Vector points = polygon.vector(PolygonPoints);
        volume.selectionPolygon.reserve(static_cast<int>(points.size));
        for (uint64_t i = 0; i < points.size; ++i) {
            FbPointD p;
            std::memcpy(&p, points.data + i * sizeof(FbPointD), sizeof(p));
            volume.selectionPolygon.append(QPointF(p.x, p.y));
        }
    }
    volume.selectionPolygonGenerated = table.scalar<uint8_t>(PolygonGenerated, 0) != 0;
    readMesh(table, MeshBefore, *volume.meshBefore);
    readMesh(table, MeshAfter, *volume.meshAfter);
    readMesh(table, MeshDiff, *volume.meshDiff);
    volume.updateBorders();
}

bool verifyVolumeTable(LegacyBufferVerifier &verifier, uint64_t table)
{
    const auto polygon = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyVectorField(t, PolygonPoints, sizeof(FbPointD));
    };
    return verifier.verifyTable(table, [&polygon](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyStringField(t, Name) && v.verifyField(t, Rendered, 1) && v.verifyField(t, Fill, 8)
            && v.verifyField(t, Cut, 8) && v.verifyField(t, Area2D, 8) && v.verifyField(t, Area3D, 8)
            && v.verifyTableField(t, Polygon, polygon) && v.verifyField(t, PolygonGenerated, 1)
            && v.verifyTableField(t, MeshBefore, verifyVolumeMeshTable)
            && v.verifyTableField(t, MeshAfter, verifyVolumeMeshTable)
            && v.verifyTableField(t, MeshDiff, verifyVolumeMeshTable);
    });
}
