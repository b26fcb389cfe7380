#include "model/ImageSetTable.h"

#include "camera/Bundle.h"
#include "camera/LegacyBundle.h"
#include "camera/LegacyOldBundle.h"
#include "crs/CrsTableVerifier.h"
#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"
#include "model/StoredFolder.h"

#include <vector>

#include <QDir>

namespace {

using LegacyBuffer::slot;

// Current form.
enum : uint16_t {
    DirectoryField = slot(0),
    BundleField = slot(1),
    BackupField = slot(2),
    StatesField = slot(3),
};

// Older form.
enum : uint16_t {
    OldDirectoryField = slot(0),
    OldPathsField = slot(1),
    OldBackupField = slot(2),
    OldBundleField = slot(3),
    OldGroundControlField = slot(4),
    OldTelemetryField = slot(5),
    OldExtraField = slot(6),
    OldStatesField = slot(7),
};

// Item.
enum : uint16_t {
    ViewIdField = slot(0),
    EnabledField = slot(1),
};

constexpr uint64_t kOldExtraSize = 12;

uint64_t writeStates(LegacyBufferBuilder &builder, const HolmvarenImageSet &set)
{
    std::vector<uint64_t> items;
    items.reserve(set.bundle()->views.size());
    for (const auto &view : set.bundle()->views)
        items.push_back(writeImageMetadataFlatBuffers(*set.imageMetadata(view.first), builder));
    return builder.createOffsetVector(items.data(), items.size());
}

uint64_t writeDirectory(LegacyBufferBuilder &builder, const HolmvarenImageSet &set)
{
    const QString path = storedFolderPath(set.directory());
    return path.isEmpty() ? 0 : builder.createFlatbufferString(path);
}

HolmvarenImageSet &ensureSet(std::shared_ptr<HolmvarenImageSet> &slot)
{
    if (!slot)
        slot = std::make_shared<HolmvarenImageSet>();
    return *slot;
}

QDir directoryOf(const LegacyBufferTable &table, uint16_t field)
{
    const QString path = table.string(field);
    return QDir(path.isNull() ? QString("") : path);
}

bool verifyStates(LegacyBufferVerifier &v, uint64_t table, uint16_t field)
{
    return v.verifyTableVectorField(table, field, [](LegacyBufferVerifier &v, uint64_t item) {
        return v.verifyField(item, ViewIdField, 4) && v.verifyField(item, EnabledField, 1);
    });
}

bool verifyOldGroundControl(LegacyBufferVerifier &v, uint64_t table)
{
    // The coordinate-system record of field 13 is read by the CRS reader: check it in full.
    return verifyLegacyOldGroundControl(v, table) &&
           v.verifyTableField(table, slot(13), crs::fb::verifyUserCoordinateSystem);
}

} // namespace

uint64_t writeImageMetadataFlatBuffers(const ImageMetadata &metadata, LegacyBufferBuilder &builder)
{
    const uint64_t start = builder.startTable();
    builder.addScalar<int32_t>(ViewIdField, int32_t(metadata.id()), 0);
    builder.addScalar<uint8_t>(EnabledField, metadata.isEnabled() ? 1 : 0, 0);
    return builder.endTable(start);
}

uint64_t writeImageSetFlatBuffers(LegacyBufferBuilder &builder, const std::shared_ptr<HolmvarenImageSet> &set)
{
    if (!set)
        return 0;
    const uint64_t states = writeStates(builder, *set);
    const uint64_t backup = writeBundleFlatBuffers(builder, set->bundleBackup().get());
    const uint64_t bundle = writeBundleFlatBuffers(builder, set->bundle().get());
    const uint64_t directory = writeDirectory(builder, *set);
    const uint64_t start = builder.startTable();
    builder.addOffset(StatesField, states);
    builder.addOffset(BackupField, backup);
    builder.addOffset(BundleField, bundle);
    builder.addOffset(DirectoryField, directory);
    return builder.endTable(start);
}

uint64_t writeLegacyImageSetFlatBuffers(LegacyBufferBuilder &builder, const std::shared_ptr<HolmvarenImageSet> &set)
{
    if (!set)
        return 0;
    const uint64_t directory = writeDirectory(builder, *set);
    std::vector<uint64_t> paths;
    std::vector<uint64_t> items;
    for (const auto &view : set->bundle()->views) {
        paths.push_back(builder.createFlatbufferString(view.second.image_path));
        items.push_back(writeImageMetadataFlatBuffers(*set->imageMetadata(view.first), builder));
    }
    const uint64_t pathsRef = builder.createOffsetVector(paths.data(), paths.size());
    const uint64_t itemsRef = builder.createOffsetVector(items.data(), items.size());
    const uint64_t start = builder.startTable();
    builder.addOffset(OldStatesField, itemsRef);
    builder.addOffset(OldPathsField, pathsRef);
    builder.addOffset(OldDirectoryField, directory);
    return builder.endTable(start);
}

void readImageSetFlatBuffers(std::shared_ptr<HolmvarenImageSet> &slot, const LegacyBufferTable &table)
{
    if (table.isNull())
        return;
    HolmvarenImageSet &set = ensureSet(slot);
    set.setDirectory(directoryOf(table, DirectoryField));
    readBundleFlatBuffers(set.bundle(), table.table(BundleField));
    const LegacyBufferTable backup = table.table(BackupField);
    if (backup.isNull())
        set.bundleBackup().reset();
    else
        readBundleFlatBuffers(set.bundleBackup(), backup);
    set.syncMetadata();
    const LegacyBufferTable::Vector items = table.vector(StatesField);
    for (uint64_t i = 0; i < items.size; ++i) {
        const LegacyBufferTable item = table.tableAt(StatesField, i);
        const auto id = Bundle::Id(item.scalar<int32_t>(ViewIdField, 0));
        set.imageMetadata(id)->setEnabled(item.scalar<uint8_t>(EnabledField, 0) != 0);
    }
}

void readLegacyImageSetFlatBuffers(std::shared_ptr<HolmvarenImageSet> &slot, const LegacyBufferTable &table)
{
    if (table.isNull())
        return;
    HolmvarenImageSet &set = ensureSet(slot);
    set.setDirectory(directoryOf(table, OldDirectoryField));

    const LegacyBufferTable backup = table.table(OldBackupField);
    const LegacyBufferTable main = table.table(OldBundleField);
    const LegacyBufferTable::Vector telemetry = table.vector(OldTelemetryField);
    if (!main.isNull()) {
        readOldBundleFlatBuffers(set.bundle(), main, telemetry, backup.isNull() ? LegacyBufferTable() : table.table(OldGroundControlField));
        if (!backup.isNull())
            readOldBundleFlatBuffers(set.bundleBackup(), backup, telemetry, LegacyBufferTable());
    } else if (!backup.isNull()) {
        readOldBundleFlatBuffers(set.bundle(), backup, telemetry, LegacyBufferTable());
        readOldBundleFlatBuffers(set.bundleBackup(), backup, telemetry, LegacyBufferTable());
    }

    const LegacyBufferTable::Vector paths = table.vector(OldPathsField);
    for (uint64_t i = 0; i < paths.size; ++i) {
        const QString path = table.stringAt(OldPathsField, i);
        for (Bundle *bundle : {set.bundle().get(), set.bundleBackup().get()}) {
            if (!bundle)
                continue;
            const auto view = bundle->views.find(Bundle::Id(i));
            if (view != bundle->views.end())
                view->second.image_path = path;
        }
    }
    set.syncMetadata();
    const LegacyBufferTable::Vector items = table.vector(OldStatesField);
    for (uint64_t i = 0; i < items.size; ++i) {
        const LegacyBufferTable item = table.tableAt(OldStatesField, i);
        const auto id = Bundle::Id(item.scalar<int32_t>(ViewIdField, 0));
        if (set.bundle()->views.count(id) != 0)
            set.imageMetadata(id)->setEnabled(item.scalar<uint8_t>(EnabledField, 0) != 0);
    }
}

bool verifyImageSetTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyStringField(table, DirectoryField) && v.verifyTableField(table, BundleField, verifyLegacyBundle) &&
           v.verifyTableField(table, BackupField, verifyLegacyBundle) && verifyStates(v, table, StatesField);
}

bool verifyLegacyImageSetTable(LegacyBufferVerifier &v, uint64_t table)
{
    return v.verifyStringField(table, OldDirectoryField) && v.verifyStringVectorField(table, OldPathsField) &&
           v.verifyTableField(table, OldBackupField, verifyLegacyOldBundle) &&
           v.verifyTableField(table, OldBundleField, verifyLegacyOldBundle) &&
           v.verifyTableField(table, OldGroundControlField, verifyOldGroundControl) &&
           v.verifyVectorField(table, OldTelemetryField, kLegacyOldPosePriorSize) &&
           v.verifyField(table, OldExtraField, kOldExtraSize) && verifyStates(v, table, OldStatesField);
}
