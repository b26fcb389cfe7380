#include "io/formats/E57LoadSaveFormat.h"

#include "io/e57/ImageFile.h"
#include "io/formats/E57Shared.h"
#include "io/formats/LoadSaveMessages.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTrajectory.h"

#include <QFile>

namespace {

// Runs read on the open E57 file of the options' path; failures become
// results of operationKey.
template <typename Read>
LoadSaveResult withE57File(const LoadSaveOptions &options, const char *operationKey, Read read)
{
    QFile file(options.fileName);
    if (!file.open(QIODevice::ReadOnly))
        return loadSaveError(operationKey, QStringLiteral("E57"), "file_error");
    try {
        e57::ImageFile image(QFile::encodeName(file.fileName()).toStdString(), "r", e57::ChecksumPolicyAll);
        const LoadSaveResult result = read(image);
        image.close();
        return result;
    } catch (const e57::E57Exception &e) {
        return e57ErrorResult(operationKey, e.errorCode());
    }
}

} // namespace

LoadSaveResult E57LoadSaveFormat::load(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud) const
{
    return withE57File(options, "load_point_cloud_error", [&](e57::ImageFile &file) {
        HolmvarenTrajectory trajectory;
        return readE57Scans(*this, options, file, *cloud, trajectory);
    });
}

LoadSaveResult E57LoadSaveFormat::loadWithImages(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud,
                                                 std::shared_ptr<HolmvarenExternalViewGroup> &,
                                                 std::shared_ptr<HolmvarenTrajectory> &trajectory) const
{
    return withE57File(options, "load_point_cloud_error", [&](e57::ImageFile &file) {
        return readE57Scans(*this, options, file, *cloud, *trajectory);
    });
}
