#include "model/OrthophotoTable.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/ImageSetTable.h"
#include "model/LegacyImageTable.h"
#include "model/LegacyTableStructs.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using LegacyBuffer::slot;

// OrthophotoTable
enum : uint16_t {
    WorldInfoField = slot(0),
    ImageField = slot(1),
    NameField = slot(2),
    ReservedField = slot(3),
    RenderedField = slot(4),
    GeneratedField = slot(5),
    DataField = slot(6),
    AlphaField = slot(7),
    SubimagesField = slot(8),
};

// SubimageTable
enum : uint16_t {
    TileImageField = slot(0),
    TileAlphaField = slot(1),
    TileOffsetField = slot(2),
    TileDataField = slot(3),
};

// OrthophotoDataTable
enum : uint16_t {
    CellSizeField = slot(0),
    CellResolutionField = slot(1),
    MinCornerField = slot(2),
    MaxCornerField = slot(3),
    GainsField = slot(4),
    LegacyImageSetField = slot(5),
    MatrixField = slot(6),
    OriginField = slot(7),
    ImageSetField = slot(8),
};

// MatrixXdTable
enum : uint16_t {
    RowsField = slot(0),
    ColumnsField = slot(1),
    ValuesField = slot(2),
};

struct FbWorldInfo
{
    double scaleX, scaleY, skewX, skewY, positionX, positionY;
};
static_assert(sizeof(FbWorldInfo) == 48, "world info struct is 48 bytes");

struct FbPointI
{
    int32_t x, y;
};
static_assert(sizeof(FbPointI) == 8, "point struct is 8 bytes");

struct FbGain
{
    int32_t key;
    int32_t padding;
    double value;
};
static_assert(sizeof(FbGain) == 16, "gain struct is 16 bytes");

uint64_t writeMatrix(LegacyBufferBuilder &builder, const Eigen::MatrixXd &matrix)
{
    const uint64_t values = builder.createVector(matrix.data(), size_t(matrix.size()));
    const uint64_t start = builder.startTable();
    builder.addOffset(ValuesField, values);
    builder.addScalar<int32_t>(ColumnsField, int32_t(matrix.cols()), 0);
    builder.addScalar<int32_t>(RowsField, int32_t(matrix.rows()), 0);
    return builder.endTable(start);
}

QPoint readPoint(const LegacyBufferTable &table, uint16_t field)
{
    FbPointI point{0, 0};
    table.structField(field, point);
    return QPoint(point.x, point.y);
}

FbPointI pointStruct(const QPoint &point)
{
    return FbPointI{point.x(), point.y()};
}

HolmvarenDOF::Subimage makeTile(const LegacyBufferTable &colour, const LegacyBufferTable &alpha, const QPoint &offset,
                                const LegacyBufferTable &data)
{
    HolmvarenDOF::Subimage tile;
    tile.container = readImageTables(colour, alpha);
    tile.offset = offset;
    if (!data.isNull())
        tile.data = readOrthophotoDataTable(data);
    return tile;
}

// Image bytes fit the int lengths of the image containers.
bool verifyImageWithBytes(LegacyBufferVerifier &v, uint64_t table, uint16_t field)
{
    if (!v.verifyTableField(table, field, verifyImageTable))
        return false;
    const uint64_t image = v.referenceTarget(table, field);
    if (image == 0)
        return true;
    const LegacyBufferTable::Vector bytes = LegacyBufferTable(v.buffer(), image).vector(slot(0));
    return bytes.size <= uint64_t(std::numeric_limits<int>::max());
}

bool verifyMatrixTable(LegacyBufferVerifier &v, uint64_t table)
{
    if (!(v.verifyField(table, RowsField, 4) && v.verifyField(table, ColumnsField, 4) &&
          v.verifyVectorField(table, ValuesField, 8)))
        return false;
    const LegacyBufferTable matrix(v.buffer(), table);
    const int32_t rows = matrix.scalar<int32_t>(RowsField, 0);
    const int32_t columns = matrix.scalar<int32_t>(ColumnsField, 0);
    if (rows < 0 || columns < 0)
        return false;
    return matrix.vector(ValuesField).size == uint64_t(rows) * uint64_t(columns);
}

// The stored cell resolution converts to a 32-bit int.
bool cellResolutionFits(const LegacyBufferVerifier &v, uint64_t table)
{
    const double value = LegacyBufferTable(v.buffer(), table).scalar<double>(CellResolutionField, 0.0);
    return std::isfinite(value) && value > double(std::numeric_limits<int32_t>::min()) - 1.0 &&
           value < double(std::numeric_limits<int32_t>::max()) + 1.0;
}

bool verifySubimageTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.fieldPosition(table, TileImageField) != 0 && verifyImageWithBytes(v, table, TileImageField) &&
           verifyImageWithBytes(v, table, TileAlphaField) && v.fieldPosition(table, TileOffsetField) != 0 &&
           v.verifyField(table, TileOffsetField, sizeof(FbPointI)) &&
           v.verifyTableField(table, TileDataField, verifyOrthophotoDataTable);
}

} // namespace

uint64_t buildOrthophotoDataTable(const HolmvarenDOF::Data &data, LegacyBufferBuilder &builder)
{
    const uint64_t imageSet = writeImageSetFlatBuffers(builder, data.imageSet);
    const uint64_t matrix = writeMatrix(builder, data.dsmMatrix);
    std::vector<FbGain> gains;
    gains.reserve(data.gains.size());
    for (const auto &gain : data.gains)
        gains.push_back(FbGain{int32_t(uint32_t(gain.first)), 0, gain.second});
    const uint64_t gainsRef = builder.createStructVector(gains.data(), gains.size());

    const uint64_t start = builder.startTable();
    builder.addScalar<double>(CellResolutionField, double(data.cellResolution), 0.0);
    builder.addScalar<double>(CellSizeField, double(data.cellSize), 0.0);
    builder.addOffset(ImageSetField, imageSet);
    builder.addStruct(OriginField, legacy::FbVector3d{data.origin.x(), data.origin.y(), data.origin.z()});
    builder.addOffset(MatrixField, matrix);
    builder.addOffset(GainsField, gainsRef);
    builder.addStruct(MaxCornerField, pointStruct(data.maxCorner));
    builder.addStruct(MinCornerField, pointStruct(data.minCorner));
    return builder.endTable(start);
}

uint64_t buildOrthophotoTable(const HolmvarenDOF &orthophoto, LegacyBufferBuilder &builder)
{
    const uint64_t name = builder.createFlatbufferString(orthophoto.name);
    const uint64_t reserved = builder.createString("", 0);

    std::vector<uint64_t> tiles;
    tiles.reserve(orthophoto.subimages().size());
    for (const HolmvarenDOF::Subimage &tile : orthophoto.subimages()) {
        const ImageTables image = writeImageTables(builder, tile.container.get());
        const uint64_t data = tile.data ? buildOrthophotoDataTable(*tile.data, builder) : 0;
        const uint64_t start = builder.startTable();
        builder.addOffset(TileDataField, data);
        builder.addStruct(TileOffsetField, pointStruct(tile.offset));
        builder.addOffset(TileAlphaField, image.alpha);
        builder.addOffset(TileImageField, image.colour);
        tiles.push_back(builder.endTable(start));
    }
    const uint64_t tilesRef = builder.createOffsetVector(tiles.data(), tiles.size());

    uint64_t firstColour = 0, firstAlpha = 0, firstData = 0;
    if (!orthophoto.subimages().empty()) {
        const HolmvarenDOF::Subimage &first = orthophoto.subimages().front();
        const ImageTables image = writeImageTables(builder, first.container.get());
        firstColour = image.colour;
        firstAlpha = image.alpha;
        if (first.data)
            firstData = buildOrthophotoDataTable(*first.data, builder);
    }

    const OrthophotoWorldInfo &info = orthophoto.worldInfo();
    const uint64_t start = builder.startTable();
    builder.addOffset(SubimagesField, tilesRef);
    builder.addOffset(AlphaField, firstAlpha);
    builder.addOffset(DataField, firstData);
    builder.addOffset(ReservedField, reserved);
    builder.addOffset(NameField, name);
    builder.addOffset(ImageField, firstColour);
    builder.addStruct(WorldInfoField, FbWorldInfo{info.scale.x(), info.scale.y(), info.skew.x(), info.skew.y(),
                                                  info.position.x(), info.position.y()});
    builder.addScalar<uint8_t>(GeneratedField, orthophoto.isGenerated() ? 1 : 0, 0);
    builder.addScalar<uint8_t>(RenderedField, orthophoto.rendered ? 1 : 0, 0);
    return builder.endTable(start);
}

std::shared_ptr<HolmvarenDOF::Data> readOrthophotoDataTable(const LegacyBufferTable &table)
{
    auto data = std::make_shared<HolmvarenDOF::Data>();
    data->minCorner = readPoint(table, MinCornerField);
    data->maxCorner = readPoint(table, MaxCornerField);
    data->cellResolution = int32_t(table.scalar<double>(CellResolutionField, 0.0));
    data->cellSize = float(table.scalar<double>(CellSizeField, 0.0));
    legacy::FbVector3d origin{0, 0, 0};
    table.structField(OriginField, origin);
    data->origin = Eigen::Vector3d(origin.x, origin.y, origin.z);

    const LegacyBufferTable imageSet = table.table(ImageSetField);
    if (!imageSet.isNull())
        readImageSetFlatBuffers(data->imageSet, imageSet);
    else
        readLegacyImageSetFlatBuffers(data->imageSet, table.table(LegacyImageSetField));

    const LegacyBufferTable matrix = table.table(MatrixField);
    if (!matrix.isNull()) {
        const int32_t rows = matrix.scalar<int32_t>(RowsField, 0);
        const int32_t columns = matrix.scalar<int32_t>(ColumnsField, 0);
        data->dsmMatrix.resize(rows, columns);
        const LegacyBufferTable::Vector values = matrix.vector(ValuesField);
        if (data->dsmMatrix.size() > 0)
            std::memcpy(data->dsmMatrix.data(), values.data, size_t(data->dsmMatrix.size()) * sizeof(double));
    }

    const LegacyBufferTable::Vector gains = table.vector(GainsField);
    for (uint64_t i = 0; i < gains.size; ++i) {
        FbGain gain;
        std::memcpy(&gain, gains.data + i * sizeof(FbGain), sizeof(FbGain));
        data->gains[uint64_t(int64_t(gain.key))] = gain.value;
    }
    return data;
}

HolmvarenDOF::Ptr readOrthophotoTable(const LegacyBufferTable &table)
{
    auto dof = std::make_shared<HolmvarenDOF>();
    dof->name = table.string(NameField);

    FbWorldInfo stored{1.0, -1.0, 0.0, 0.0, 0.0, 0.0};
    table.structField(WorldInfoField, stored);
    OrthophotoWorldInfo info;
    info.scale = Eigen::Vector2d(stored.scaleX, stored.scaleY);
    info.skew = Eigen::Vector2d(stored.skewX, stored.skewY);
    info.position = Eigen::Vector2d(stored.positionX, stored.positionY);
    dof->worldInfo() = info;

    std::vector<HolmvarenDOF::Subimage> tiles;
    const LegacyBufferTable::Vector subimages = table.vector(SubimagesField);
    for (uint64_t i = 0; i < subimages.size; ++i) {
        const LegacyBufferTable tile = table.tableAt(SubimagesField, i);
        tiles.push_back(makeTile(tile.table(TileImageField), tile.table(TileAlphaField),
                                 readPoint(tile, TileOffsetField), tile.table(TileDataField)));
    }
    if (tiles.empty() && !table.table(ImageField).isNull())
        tiles.push_back(makeTile(table.table(ImageField), table.table(AlphaField), QPoint(0, 0),
                                 table.table(DataField)));
    if (!tiles.empty())
        dof->setSubimages(tiles);

    // An older table without the generated flag counts as not generated.
    dof->setGenerated(table.scalar<uint8_t>(GeneratedField, 0) != 0);
    dof->rendered = table.scalar<uint8_t>(RenderedField, 0) != 0;
    return dof;
}

bool verifyOrthophotoDataTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyField(table, CellSizeField, 8) && v.verifyField(table, CellResolutionField, 8) &&
           cellResolutionFits(v, table) &&
           v.fieldPosition(table, MinCornerField) != 0 && v.verifyField(table, MinCornerField, sizeof(FbPointI)) &&
           v.fieldPosition(table, MaxCornerField) != 0 && v.verifyField(table, MaxCornerField, sizeof(FbPointI)) &&
           v.verifyVectorField(table, GainsField, sizeof(FbGain)) &&
           v.verifyTableField(table, LegacyImageSetField, verifyLegacyImageSetTable) &&
           v.fieldPosition(table, MatrixField) != 0 && v.verifyTableField(table, MatrixField, verifyMatrixTable) &&
           v.fieldPosition(table, OriginField) != 0 && v.verifyField(table, OriginField, sizeof(legacy::FbVector3d)) &&
           v.verifyTableField(table, ImageSetField, verifyImageSetTable);
}

bool verifyOrthophotoTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.fieldPosition(table, WorldInfoField) != 0 && v.verifyField(table, WorldInfoField, sizeof(FbWorldInfo)) &&
           verifyImageWithBytes(v, table, ImageField) && v.verifyStringField(table, NameField) &&
           v.verifyStringField(table, ReservedField) && v.verifyField(table, RenderedField, 1) &&
           v.verifyField(table, GeneratedField, 1) && v.verifyTableField(table, DataField, verifyOrthophotoDataTable) &&
           verifyImageWithBytes(v, table, AlphaField) &&
           v.verifyTableVectorField(table, SubimagesField, verifySubimageTable);
}
