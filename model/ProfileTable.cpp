#include "model/ProfileTable.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/LegacyTableStructs.h"
#include "model/PointCloudTable.h"

#include <cstring>

namespace {

struct FbVector2f
{
    float x, y;
};
static_assert(sizeof(FbVector2f) == 8, "point struct is 8 bytes");

// FbProfile field offsets (4 + 2 id).
enum ProfileField : uint16_t {
    Points3d = 4,
    Line2d = 6,
    DefinitionLine = 8,
    Points2d = 10,
    Line3d = 12,
    Name = 14,
    Rendered = 16,
    Id = 18,
    GroupId = 20,
    CloudId = 22,
    OriginField = 24,
    TransverseDistance = 26,
    Transverse = 28,
    TransverseLeft = 30,
    TransverseRight = 32,
    TransverseStart = 34,
    Annotations = 36,
};

enum AnnotationField : uint16_t { AnnotationName = 4, Position2d = 6, Position3d = 8 };
enum MatrixField : uint16_t { Rows = 4, Cols = 6, Values = 8 };

uint64_t writePoints(LegacyBufferBuilder &builder, const QVector<QPointF> &points)
{
    std::vector<FbVector2f> narrowed;
    narrowed.reserve(points.size());
    for (const QPointF &p : points)
        narrowed.push_back({static_cast<float>(p.x()), static_cast<float>(p.y())});
    return builder.createStructVector(narrowed.data(), narrowed.size());
}

QVector<QPointF> readPoints(const LegacyBufferTable &table, uint16_t voffset)
{
    const LegacyBufferTable::Vector vector = table.vector(voffset);
    QVector<QPointF> points;
    points.reserve(static_cast<int>(vector.size));
    for (uint64_t i = 0; i < vector.size; ++i) {
        FbVector2f p;
        std::memcpy(&p, vector.data + i * sizeof(FbVector2f), sizeof(p));
        points.append(QPointF(p.x, p.y));
    }
    return points;
}

uint64_t writeLine3d(LegacyBufferBuilder &builder, const std::vector<Eigen::Vector3d> &line)
{
    std::vector<uint64_t> matrices;
    matrices.reserve(line.size());
    for (const Eigen::Vector3d &point : line) {
        const double values[3] = {point.x(), point.y(), point.z()};
        const uint64_t vector = builder.createVector(values, 3);
        const uint64_t start = builder.startTable();
        builder.addOffset(Values, vector);
        builder.addScalar<int32_t>(Cols, 1, 0);
        builder.addScalar<int32_t>(Rows, 3, 0);
        matrices.push_back(builder.endTable(start));
    }
    return builder.createOffsetVector(matrices.data(), matrices.size());
}

std::vector<Eigen::Vector3d> readLine3d(const LegacyBufferTable &table)
{
    const uint64_t count = table.vector(Line3d).size;
    std::vector<Eigen::Vector3d> line;
    line.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const LegacyBufferTable::Vector values = table.tableAt(Line3d, i).vector(Values);
        double xyz[3];
        std::memcpy(xyz, values.data, sizeof(xyz));
        line.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    return line;
}

uint64_t readU64(const uint8_t *buffer, uint64_t position)
{
    uint64_t value;
    std::memcpy(&value, buffer + position, sizeof(value));
    return value;
}

bool verifyMatrix(LegacyBufferVerifier &verifier, uint64_t table)
{
    if (!verifier.verifyField(table, Rows, 4) || !verifier.verifyField(table, Cols, 4)
        || !verifier.verifyVectorField(table, Values, 8))
        return false;
    const uint64_t values = verifier.referenceTarget(table, Values);
    if (values == 0)
        return false;
    const uint64_t count = readU64(verifier.buffer(), values);
    int32_t rows = 0;
    int32_t cols = 0;
    if (const uint64_t field = verifier.fieldPosition(table, Rows))
        std::memcpy(&rows, verifier.buffer() + field, 4);
    if (const uint64_t field = verifier.fieldPosition(table, Cols))
        std::memcpy(&cols, verifier.buffer() + field, 4);
    if (rows < 0 || cols < 0)
        return false;
    return count >= 3 && count >= static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
}

bool verifyAnnotation(LegacyBufferVerifier &verifier, uint64_t table)
{
    return verifier.verifyStringField(table, AnnotationName)
        && verifier.verifyField(table, Position2d, sizeof(FbVector2f))
        && verifier.verifyField(table, Position3d, sizeof(legacy::FbVector3f))
        && verifier.fieldPosition(table, Position2d) != 0 && verifier.fieldPosition(table, Position3d) != 0;
}

bool present(const LegacyBufferVerifier &verifier, uint64_t table, uint16_t voffset)
{
    return verifier.fieldPosition(table, voffset) != 0;
}

} // namespace

uint64_t writeProfileAnnotationsFlatBuffers(const std::vector<HolmvarenProfile::Annotation> &annotations,
                                            LegacyBufferBuilder &builder)
{
    std::vector<uint64_t> tables;
    tables.reserve(annotations.size());
    for (const HolmvarenProfile::Annotation &annotation : annotations) {
        const uint64_t name = builder.createFlatbufferString(annotation.name);
        const legacy::FbVector3f position3d{static_cast<float>(annotation.position3d.x()),
                                            static_cast<float>(annotation.position3d.y()),
                                            static_cast<float>(annotation.position3d.z())};
        const FbVector2f position2d{static_cast<float>(annotation.position2d.x()),
                                    static_cast<float>(annotation.position2d.y())};
        const uint64_t start = builder.startTable();
        builder.addStruct(Position3d, position3d);
        builder.addStruct(Position2d, position2d);
        builder.addOffset(AnnotationName, name);
        tables.push_back(builder.endTable(start));
    }
    return builder.createOffsetVector(tables.data(), tables.size());
}

uint64_t writeProfileFlatBuffers(const HolmvarenProfile &profile, LegacyBufferBuilder &builder)
{
    const uint64_t cloud = profile.points3d ? writePointCloudTable(builder, *profile.points3d)
                                            : writePointCloudTable(builder, HolmvarenPointCloud());
    const uint64_t definitionLine = writePoints(builder, profile.definitionLine);
    const uint64_t line2d = writePoints(builder, profile.line2d);
    const uint64_t points2d = writePoints(builder, profile.points2d);
    const uint64_t line3d = writeLine3d(builder, profile.line3d);
    const uint64_t name = builder.createFlatbufferString(profile.name);
    const uint64_t annotations = writeProfileAnnotationsFlatBuffers(profile.annotations, builder);

    const auto *transverse = dynamic_cast<const HolmvarenTransverseProfile *>(&profile);
    const legacy::FbVector3d origin{profile.origin.x(), profile.origin.y(), profile.origin.z()};
    const uint64_t start = builder.startTable();
    builder.addOffset(Annotations, annotations);
    builder.addScalar<float>(TransverseStart, transverse ? transverse->transverseDistanceStart : -1.0f, 0.0f);
    builder.addScalar<float>(TransverseRight, transverse ? transverse->transverseDistanceRight : -1.0f, 0.0f);
    builder.addScalar<float>(TransverseLeft, transverse ? transverse->transverseDistanceLeft : -1.0f, 0.0f);
    builder.addScalar<float>(TransverseDistance, profile.transverseDistance, 0.0f);
    builder.addStruct(OriginField, origin);
    builder.addScalar<int32_t>(CloudId, profile.cloudId, 0);
    builder.addScalar<int32_t>(GroupId, profile.groupId, 0);
    builder.addScalar<int32_t>(Id, profile.id(), 0);
    builder.addOffset(Name, name);
    builder.addOffset(Line3d, line3d);
    builder.addOffset(Points2d, points2d);
    builder.addOffset(DefinitionLine, definitionLine);
    builder.addOffset(Line2d, line2d);
    builder.addOffset(Points3d, cloud);
    builder.addScalar<uint8_t>(Transverse, transverse ? 1 : 0, 0);
    builder.addScalar<uint8_t>(Rendered, profile.rendered ? 1 : 0, 0);
    return builder.endTable(start);
}

HolmvarenProfile::Ptr readProfileFlatBuffers(const LegacyBufferTable &table)
{
    HolmvarenProfile::Ptr profile;
    if (table.scalar<uint8_t>(Transverse, 0) != 0) {
        auto transverse = std::make_shared<HolmvarenTransverseProfile>();
        transverse->transverseDistanceLeft = table.scalar<float>(TransverseLeft, 0.0f);
        transverse->transverseDistanceRight = table.scalar<float>(TransverseRight, 0.0f);
        transverse->transverseDistanceStart = table.scalar<float>(TransverseStart, 0.0f);
        profile = transverse;
    } else {
        profile = std::make_shared<HolmvarenProfile>();
    }
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    readPointCloudTable(table.table(Points3d), *cloud);
    profile->points3d = cloud;
    profile->definitionLine = readPoints(table, DefinitionLine);
    profile->line2d = readPoints(table, Line2d);
    profile->points2d = readPoints(table, Points2d);
    profile->line3d = readLine3d(table);
    profile->name = table.string(Name);
    profile->rendered = table.scalar<uint8_t>(Rendered, 0) != 0;
    profile->setId(table.scalar<int32_t>(Id, 0));
    profile->groupId = table.scalar<int32_t>(GroupId, 0);
    profile->cloudId = table.scalar<int32_t>(CloudId, 0);
    legacy::FbVector3d origin{0.0, 0.0, 0.0};
    table.structField(OriginField, origin);
    profile->origin = Eigen::Vector3d(origin.x, origin.y, origin.z);
    profile->transverseDistance = table.scalar<float>(TransverseDistance, 0.0f);

    profile->annotations.clear();
    const uint64_t count = table.vector(Annotations).size;
    for (uint64_t i = 0; i < count; ++i) {
        const LegacyBufferTable entry = table.tableAt(Annotations, i);
        HolmvarenProfile::Annotation annotation;
        annotation.name = entry.string(AnnotationName);
        FbVector2f position2d{0.0f, 0.0f};
        entry.structField(Position2d, position2d);
        legacy::FbVector3f position3d{0.0f, 0.0f, 0.0f};
        entry.structField(Position3d, position3d);
        annotation.position2d = QPointF(position2d.x, position2d.y);
        annotation.position3d = Eigen::Vector3d(position3d.x, position3d.y, position3d.z);
        profile->annotations.push_back(annotation);
    }
    return profile;
}

bool verifyProfileTable(LegacyBufferVerifier &verifier, uint64_t table)
{
    return verifier.verifyTable(table, [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyTableField(t, Points3d, verifyPointCloudTable) && present(v, t, Points3d)
            && v.verifyVectorField(t, Line2d, sizeof(FbVector2f)) && present(v, t, Line2d)
            && v.verifyVectorField(t, DefinitionLine, sizeof(FbVector2f)) && present(v, t, DefinitionLine)
            && v.verifyVectorField(t, Points2d, sizeof(FbVector2f)) && present(v, t, Points2d)
            && v.verifyTableVectorField(t, Line3d, verifyMatrix) && present(v, t, Line3d)
            && v.verifyStringField(t, Name) && v.verifyField(t, Rendered, 1) && v.verifyField(t, Id, 4)
            && v.verifyField(t, GroupId, 4) && v.verifyField(t, CloudId, 4)
            && v.verifyField(t, OriginField, sizeof(legacy::FbVector3d)) && present(v, t, OriginField)
            && v.verifyField(t, TransverseDistance, 4) && v.verifyField(t, Transverse, 1)
            && v.verifyField(t, TransverseLeft, 4) && v.verifyField(t, TransverseRight, 4)
            && v.verifyField(t, TransverseStart, 4) && v.verifyTableVectorField(t, Annotations, verifyAnnotation);
    });
}
