#include "model/CloudTable.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/HolmvarenCloud.h"
#include "model/LegacyTableStructs.h"

#include <cstring>
#include <vector>

namespace {

enum : uint16_t {
    OriginField = 4,
    PointsField = 6,
    NameField = 8,
    IdField = 10,
    RenderedField = 12,
    HistoryField = 16,
    HistoryCurrentField = 18,
    NormalsField = 20,
    ConfidencesField = 22,
    ScalesField = 24,
};

template <typename T> T element(const LegacyBufferTable::Vector &vector, uint64_t i)
{
    T value;
    std::memcpy(&value, vector.data + i * sizeof(T), sizeof(T));
    return value;
}

HolmvarenCloud::History readHistory(const LegacyBufferTable &table)
{
    const LegacyBufferTable::Vector entries = table.vector(HistoryField);
    HolmvarenCloud::History history;
    history.reserve(int(entries.size));
    for (uint64_t i = 0; i < entries.size; ++i) {
        const auto entry = element<legacy::FbHistoryEntry>(entries, i);
        history.append(HolmvarenCloud::HistoryEntry(entry.offset, entry.count));
    }
    return history;
}

} // namespace

uint64_t writeCloudTable(LegacyBufferBuilder &builder, const HolmvarenCloud &cloud)
{
    const HolmvarenCloud::PointVector &points = *cloud.points();
    const uint64_t pointsRef =
        builder.createStructVectorInPlace<legacy::FbPoint>(points.size(), [&points](uint8_t *elements) {
            for (std::size_t i = 0; i < points.size(); ++i) {
                const PointXYZRGBL &p = points[i];
                const legacy::FbPoint record{p.x, p.y, p.z, p.blue, p.green, p.red, p.alpha, p.label};
                std::memcpy(elements + i * sizeof(record), &record, sizeof(record));
            }
        });

    std::vector<legacy::FbHistoryEntry> history;
    history.reserve(std::size_t(cloud.history().size()));
    for (const HolmvarenCloud::HistoryEntry &entry : cloud.history())
        history.push_back(legacy::FbHistoryEntry{int32_t(entry.first), int32_t(entry.second)});
    const uint64_t historyRef = builder.createStructVector(history.data(), history.size());
    const uint64_t nameRef = builder.createFlatbufferString(cloud.name);

    uint64_t normalsRef = 0, confidencesRef = 0, scalesRef = 0;
    if (cloud.hasNormals()) {
        std::vector<legacy::FbVector3f> normals(points.size());
        std::vector<float> values(points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            normals[i] = legacy::FbVector3f{points[i].normalX, points[i].normalY, points[i].normalZ};
        normalsRef = builder.createStructVector(normals.data(), normals.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            values[i] = points[i].confidence;
        confidencesRef = builder.createVector(values.data(), values.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            values[i] = points[i].scale;
        scalesRef = builder.createVector(values.data(), values.size());
    }

    const Origin &o = cloud.origin();
    const uint64_t start = builder.startTable();
    builder.addOffset(ScalesField, scalesRef);
    builder.addOffset(ConfidencesField, confidencesRef);
    builder.addOffset(NormalsField, normalsRef);
    builder.addScalar<int32_t>(HistoryCurrentField, cloud.historyIndex(), 0);
    builder.addOffset(HistoryField, historyRef);
    builder.addScalar<int32_t>(IdField, cloud.id(), 0);
    builder.addOffset(NameField, nameRef);
    builder.addOffset(PointsField, pointsRef);
    builder.addStruct(OriginField, legacy::FbVector3d{o.x, o.y, o.z});
    builder.addScalar<uint8_t>(RenderedField, cloud.rendered ? 1 : 0, 0);
    return builder.endTable(start);
}

void readCloudTable(const LegacyBufferTable &table, HolmvarenCloud &cloud)
{
    HolmvarenCloud::PointVector &points = *cloud.points();
    points.clear();
    // Set while the storage is empty: the stored points are relative to it already.
    legacy::FbVector3d origin{0.0, 0.0, 0.0};
    table.structField(OriginField, origin);
    cloud.setOrigin(Origin{origin.x, origin.y, origin.z});

    const LegacyBufferTable::Vector structs = table.vector(PointsField);
    points.reserve(structs.size);
    for (uint64_t i = 0; i < structs.size; ++i) {
        const auto s = element<legacy::FbPoint>(structs, i);
        PointXYZRGBL p;
        p.x = s.x;
        p.y = s.y;
        p.z = s.z;
        p.blue = s.blue;
        p.green = s.green;
        p.red = s.red;
        p.label = s.label;
        points.push_back(p);
    }

    const LegacyBufferTable::Vector normals = table.vector(NormalsField);
    cloud.setHasNormals(normals.size > 0);
    if (cloud.hasNormals()) {
        const LegacyBufferTable::Vector confidences = table.vector(ConfidencesField);
        const LegacyBufferTable::Vector scales = table.vector(ScalesField);
        for (uint64_t i = 0; i < points.size(); ++i) {
            const auto n = element<legacy::FbVector3f>(normals, i);
            points[i].normalX = n.x;
            points[i].normalY = n.y;
            points[i].normalZ = n.z;
            if (confidences.size > 0)
                points[i].confidence = element<float>(confidences, i);
            if (scales.size > 0)
                points[i].scale = element<float>(scales, i);
        }
    }

    cloud.name = table.string(NameField);
    cloud.rendered = table.scalar<uint8_t>(RenderedField, 0) != 0;
    cloud.setHistory(readHistory(table), table.scalar<int32_t>(HistoryCurrentField, 0));
}

uint64_t cloudTablePointCount(const LegacyBufferVerifier &verifier, uint64_t table)
{
    return LegacyBufferTable(verifier.buffer(), table).vector(PointsField).size;
}

bool verifyCloudTable(LegacyBufferVerifier &v, uint64_t table)
{
    if (!v.verifyField(table, OriginField, sizeof(legacy::FbVector3d))
        || !v.verifyVectorField(table, PointsField, sizeof(legacy::FbPoint)) || !v.verifyStringField(table, NameField)
        || !v.verifyField(table, IdField, 4) || !v.verifyField(table, RenderedField, 1)
        || !v.verifyVectorField(table, HistoryField, sizeof(legacy::FbHistoryEntry))
        || !v.verifyField(table, HistoryCurrentField, 4)
        || !v.verifyVectorField(table, NormalsField, sizeof(legacy::FbVector3f))
        || !v.verifyVectorField(table, ConfidencesField, 4) || !v.verifyVectorField(table, ScalesField, 4))
        return false;
    if (v.fieldPosition(table, OriginField) == 0 || v.fieldPosition(table, PointsField) == 0
        || v.fieldPosition(table, HistoryField) == 0)
        return false;

    const LegacyBufferTable t(v.buffer(), table);
    const uint64_t count = t.vector(PointsField).size;
    const uint64_t historySize = t.vector(HistoryField).size;
    if (historySize > uint64_t(HolmvarenCloud::MaxHistoryStates)
        || !HolmvarenCloud::isValidHistory(readHistory(t), t.scalar<int32_t>(HistoryCurrentField, 0),
                                           std::size_t(count)))
        return false;
    for (const uint16_t field : {NormalsField, ConfidencesField, ScalesField}) {
        const uint64_t n = t.vector(field).size;
        if (n != 0 && n != count)
            return false;
    }
    return true;
}
