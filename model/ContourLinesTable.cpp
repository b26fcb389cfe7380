#include "model/ContourLinesTable.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/LegacyTableStructs.h"

#include <cstring>
#include <vector>

namespace {

// FbContourLines
enum : uint16_t {
    ItemsField = 4,
    EquidistantField = 6,
    OriginField = 8,
    RenderedField = 10,
    NameField = 12,
};

// FbContourLevel
enum : uint16_t {
    KeyField = 4,
    LinesField = 6,
};

// FbContourPolyline
enum : uint16_t {
    PointsField = 4,
};

// FbMatrixXf
enum : uint16_t {
    RowsField = 4,
    ColsField = 6,
    ValuesField = 8,
};

bool verifyMatrix(LegacyBufferVerifier &v, uint64_t table)
{
    if (!v.verifyField(table, RowsField, 4) || !v.verifyField(table, ColsField, 4)
        || !v.verifyVectorField(table, ValuesField, 4))
        return false;
    const uint64_t values = v.referenceTarget(table, ValuesField);
    return values != 0 && LegacyBufferTable(v.buffer(), table).vector(ValuesField).size >= 3;
}

bool verifyPolyline(LegacyBufferVerifier &v, uint64_t table)
{
    return v.fieldPosition(table, PointsField) != 0 && v.verifyTableVectorField(table, PointsField, verifyMatrix);
}

bool verifyLevel(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyField(table, KeyField, 4) && v.fieldPosition(table, LinesField) != 0
           && v.verifyTableVectorField(table, LinesField, verifyPolyline);
}

} // namespace

uint64_t writeLegacyContourLines(LegacyBufferBuilder &builder, const HolmvarenContourLines &lines)
{
    std::vector<uint64_t> levels;
    for (auto it = lines.lines().cbegin(); it != lines.lines().cend(); ++it) {
        std::vector<uint64_t> polylines;
        for (const HolmvarenContourLines::Polyline &polyline : it.value()) {
            std::vector<uint64_t> points;
            points.reserve(std::size_t(polyline.size()));
            for (const HolmvarenContourLines::Point &p : polyline) {
                const float xyz[3] = {p.x(), p.y(), p.z()};
                const uint64_t values = builder.createVector(xyz, 3);
                const uint64_t start = builder.startTable();
                builder.addOffset(ValuesField, values);
                builder.addScalar<int32_t>(ColsField, 1, 0);
                builder.addScalar<int32_t>(RowsField, 3, 0);
                points.push_back(builder.endTable(start));
            }
            const uint64_t pointsRef = builder.createOffsetVector(points.data(), points.size());
            const uint64_t start = builder.startTable();
            builder.addOffset(PointsField, pointsRef);
            polylines.push_back(builder.endTable(start));
        }
        const uint64_t linesRef = builder.createOffsetVector(polylines.data(), polylines.size());
        const uint64_t start = builder.startTable();
        builder.addOffset(LinesField, linesRef);
        builder.addScalar<int32_t>(KeyField, it.key(), 0);
        levels.push_back(builder.endTable(start));
    }
    const uint64_t nameRef = builder.createFlatbufferString(lines.name);
    const uint64_t itemsRef = builder.createOffsetVector(levels.data(), levels.size());

    const Eigen::Vector3d origin = lines.origin();
    const uint64_t start = builder.startTable();
    builder.addScalar<double>(EquidistantField, lines.equidistance(), 0.0);
    builder.addOffset(NameField, nameRef);
    builder.addStruct(OriginField, legacy::FbVector3d{origin.x(), origin.y(), origin.z()});
    builder.addOffset(ItemsField, itemsRef);
    builder.addScalar<uint8_t>(RenderedField, lines.rendered ? 1 : 0, 0);
    return builder.endTable(start);
}

HolmvarenContourLines::Ptr readLegacyContourLines(const LegacyBufferTable &table)
{
    auto result = std::make_shared<HolmvarenContourLines>();
    HolmvarenContourLines::LineMap levels;
    const uint64_t levelCount = table.vector(ItemsField).size;
    for (uint64_t l = 0; l < levelCount; ++l) {
        const LegacyBufferTable level = table.tableAt(ItemsField, l);
        QList<HolmvarenContourLines::Polyline> polylines;
        const uint64_t polylineCount = level.vector(LinesField).size;
        polylines.reserve(int(polylineCount));
        for (uint64_t k = 0; k < polylineCount; ++k) {
            const LegacyBufferTable polyline = level.tableAt(LinesField, k);
            HolmvarenContourLines::Polyline points;
            const uint64_t pointCount = polyline.vector(PointsField).size;
            points.reserve(int(pointCount));
            for (uint64_t i = 0; i < pointCount; ++i) {
                const LegacyBufferTable::Vector values = polyline.tableAt(PointsField, i).vector(ValuesField);
                float xyz[3];
                std::memcpy(xyz, values.data, sizeof(xyz));
                points.append(HolmvarenContourLines::Point(xyz[0], xyz[1], xyz[2]));
            }
            polylines.append(points);
        }
        levels[level.scalar<int32_t>(KeyField, 0)] = polylines;
    }
    result->setLines(levels);
    result->setEquidistance(table.scalar<double>(EquidistantField, 0.0));
    legacy::FbVector3d origin{0.0, 0.0, 0.0};
    table.structField(OriginField, origin);
    result->setOrigin(Eigen::Vector3d(origin.x, origin.y, origin.z));
    result->rendered = table.scalar<uint8_t>(RenderedField, 0) != 0;
    result->name = table.string(NameField);
    return result;
}

bool verifyContourLinesTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.fieldPosition(table, ItemsField) != 0 && v.fieldPosition(table, OriginField) != 0
           && v.verifyTableVectorField(table, ItemsField, verifyLevel) && v.verifyField(table, EquidistantField, 8)
           && v.verifyField(table, OriginField, sizeof(legacy::FbVector3d)) && v.verifyField(table, RenderedField, 1)
           && v.verifyStringField(table, NameField);
}
