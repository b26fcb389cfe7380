#include "model/MeshCloudTable.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/CloudTable.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/MeshTable.h"

#include <limits>

namespace {

enum : uint16_t {
    CloudField = 4,
    CellSizeField = 6,
    MeshField = 8,
};

} // namespace

uint64_t writeMeshCloudTable(LegacyBufferBuilder &builder, const HolmvarenMeshCloud &dsm)
{
    uint64_t cloudRef = 0;
    const uint64_t meshRef = writeMeshFlatBuffers(builder, dsm, &cloudRef);
    const uint64_t start = builder.startTable();
    builder.addScalar<double>(CellSizeField, double(dsm.gridCellSize()), 0.0);
    builder.addOffset(MeshField, meshRef);
    builder.addOffset(CloudField, cloudRef);
    return builder.endTable(start);
}

void readMeshCloudTable(const LegacyBufferTable &table, HolmvarenMeshCloud &dsm)
{
    dsm.setGridCellSize(float(table.scalar<double>(CellSizeField, 0.0)));
    const LegacyBufferTable mesh = table.table(MeshField);
    if (!mesh.isNull()) {
        readMeshFlatBuffers(mesh, dsm);
        dsm.rebuildGrid();
    } else {
        // Older tables hold only the vertices: grid and triangles are made from them.
        readCloudTable(table.table(CloudField), dsm);
        dsm.recalculateSurface();
    }
}

bool verifyMeshCloudTable(LegacyBufferVerifier &v, uint64_t table)
{
    if (!v.verifyTableField(table, CloudField, verifyCloudTable) || !v.verifyField(table, CellSizeField, 8)
        || !v.verifyTableField(table, MeshField, verifyMeshTable))
        return false;
    if (v.fieldPosition(table, CloudField) == 0 && v.fieldPosition(table, MeshField) == 0)
        return false;
    const double cellSize = LegacyBufferTable(v.buffer(), table).scalar<double>(CellSizeField, 0.0);
    return cellSize > 0.0 && cellSize <= double(std::numeric_limits<float>::max()) && float(cellSize) > 0.0f;
}
