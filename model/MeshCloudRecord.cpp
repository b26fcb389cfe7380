#include "model/MeshCloudRecord.h"

#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/MeshRecord.h"
#include "model/RecordSupport.h"

#include <cstdint>
#include <limits>
#include <new>

namespace HolmvarenAvro {

void encodeMeshCloud(CachingEncoder &e, const HolmvarenMeshCloud &dsm)
{
    encodeMesh(e, dsm);
    e.encodeFloat(dsm.gridCellSize());
    e.encodeInt(int32_t(dsm.heightGrid().cols()));
    e.encodeInt(int32_t(dsm.heightGrid().rows()));
}

void decodeMeshCloud(CachingDecoder &d, HolmvarenMeshCloud &dsm)
{
    decodeMesh(d, dsm);
    dsm.setGridCellSize(d.decodeFloat());
    const int32_t width = d.decodeInt();
    const int32_t height = d.decodeInt();
    if (width < 0 || height < 0)
        throwDecodingFailed();

    HolmvarenMeshCloud::HeightGrid &grid = dsm.heightGrid();
    if (grid.rows() != height || grid.cols() != width) {
        if (width != 0 && height > std::numeric_limits<Eigen::Index>::max() / width)
            throw std::bad_alloc();
        grid.resize(height, width);
    }
    grid.setConstant(-std::numeric_limits<double>::infinity());
    const Origin &origin = dsm.origin();
    for (std::size_t i = 0; i < dsm.storedCount(); ++i) {
        const PointXYZRGBL &p = dsm.point(i);
        const uint64_t column = dsm.columnIndex(double(p.x) + origin.x);
        const uint64_t row = dsm.rowIndex(double(p.y) + origin.y);
        if (column < uint64_t(width) && row < uint64_t(height))
            grid(Eigen::Index(row), Eigen::Index(column)) = p.z;
    }
}

} // namespace HolmvarenAvro
