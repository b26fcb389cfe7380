#include "io/formats/Volume3DLoadSaveFormat.h"

#include "io/formats/LoadSaveMessages.h"
#include "model/HolmvarenVolume.h"
#include "model/VolumeFile.h"

#include <QFile>

namespace {

const QString kLabel = QStringLiteral("Volume3D");
const QString kSchema = QStringLiteral(":/avro/volume.json");

} // namespace

LoadSaveResult Volume3DLoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenVolume &volume) const
{
    if (!QFile::exists(kSchema))
        return loadSaveError("save_volume_error", kLabel, "parse_error");
    try {
        writeVolumeFile(options.fileName, volume, nullptr);
    } catch (...) {
        return loadSaveError("save_volume_error", kLabel, "file_error");
    }
    return {};
}

LoadSaveResult Volume3DLoadSaveFormat::load(LoadSaveOptions &options, std::shared_ptr<HolmvarenVolume> &volume) const
{
    if (!QFile::exists(kSchema))
        return loadSaveError("load_volume_error", kLabel, "parse_error");
    try {
        readVolumeFile(options.fileName, *volume, nullptr);
    } catch (...) {
        return loadSaveError("load_volume_error", kLabel, "file_error");
    }
    return {};
}
