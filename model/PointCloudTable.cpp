#include "model/PointCloudTable.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/CloudTable.h"
#include "model/HolmvarenPointCloud.h"

#include <vector>

namespace {

enum : uint16_t {
    CloudField = 4,
    UnusedFlagField = 6,
    ClassNamesField = 8,
    PointClassesField = 10,
};

// PointClassNameTable
enum : uint16_t {
    NameCodeField = 4,
    NameTextField = 6,
};

// PointClassTable
enum : uint16_t {
    ClassCodeField = 4,
    ClassVisibleField = 6,
    ClassCodeAgainField = 8,
    ClassNameField = 10,
};

bool verifyClassNameTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyField(table, NameCodeField, 4) && v.verifyStringField(table, NameTextField);
}

bool verifyPointClassTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyField(table, ClassCodeField, 4) && v.verifyField(table, ClassVisibleField, 1)
           && v.verifyField(table, ClassCodeAgainField, 4) && v.verifyStringField(table, ClassNameField);
}

} // namespace

uint64_t writePointCloudTable(LegacyBufferBuilder &builder, const HolmvarenPointCloud &cloud)
{
    const uint64_t cloudRef = writeCloudTable(builder, cloud);

    std::vector<uint64_t> names;
    for (auto it = cloud.legacyClassNames().cbegin(); it != cloud.legacyClassNames().cend(); ++it) {
        if (it.key() == 0)
            continue;
        const uint64_t text = builder.createFlatbufferString(it.value());
        const uint64_t start = builder.startTable();
        builder.addOffset(NameTextField, text);
        builder.addScalar<int32_t>(NameCodeField, it.key(), 0);
        names.push_back(builder.endTable(start));
    }
    const uint64_t namesRef = builder.createOffsetVector(names.data(), names.size());

    std::vector<uint64_t> classes;
    for (const auto &entry : cloud.pointClasses()) {
        const uint64_t text = builder.createFlatbufferString(entry.second.name);
        const uint64_t start = builder.startTable();
        builder.addOffset(ClassNameField, text);
        builder.addScalar<int32_t>(ClassCodeAgainField, entry.first, 0);
        builder.addScalar<int32_t>(ClassCodeField, entry.first, 0);
        builder.addScalar<uint8_t>(ClassVisibleField, entry.second.visible ? 1 : 0, 0);
        classes.push_back(builder.endTable(start));
    }
    const uint64_t classesRef = builder.createOffsetVector(classes.data(), classes.size());

    const uint64_t start = builder.startTable();
    builder.addOffset(PointClassesField, classesRef);
    builder.addOffset(ClassNamesField, namesRef);
    builder.addOffset(CloudField, cloudRef);
    builder.addScalar<uint8_t>(UnusedFlagField, 0, 0);
    return builder.endTable(start);
}

void readPointCloudTable(const LegacyBufferTable &table, HolmvarenPointCloud &cloud)
{
    readCloudTable(table.table(CloudField), cloud);
    const LegacyBufferTable::Vector names = table.vector(ClassNamesField);
    for (uint64_t i = 0; i < names.size; ++i) {
        const LegacyBufferTable entry = table.tableAt(ClassNamesField, i);
        const int32_t code = entry.scalar<int32_t>(NameCodeField, 0);
        if (code <= 0)
            continue;
        cloud.legacyClassNames()[quint16(code)] = entry.string(NameTextField);
    }
    cloud.updatePointClasses();
}

bool verifyPointCloudTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.fieldPosition(table, CloudField) != 0 && v.verifyTableField(table, CloudField, verifyCloudTable)
           && v.verifyField(table, UnusedFlagField, 1)
           && v.verifyTableVectorField(table, ClassNamesField, verifyClassNameTable)
           && v.verifyTableVectorField(table, PointClassesField, verifyPointClassTable);
}
