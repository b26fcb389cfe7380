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

namespace {

LoadSaveResult badImagePoses(const char *operationKey, const QStringList &names)
{
    return loadSaveFailure(loadSaveMessage(QString::fromLatin1(operationKey))
                               .arg(QStringLiteral("E57"), QStringLiteral("invalid pose rotation of image %1")
                                                               .arg(names.join(QStringLiteral(", ")))));
}

} // namespace

LoadSaveResult E57LoadSaveFormat::loadWithImages(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud,
                                                 std::shared_ptr<HolmvarenExternalViewGroup> &group,
                                                 std::shared_ptr<HolmvarenTrajectory> &trajectory) const
{
    return withE57File(options, "load_point_cloud_error", [&](e57::ImageFile &file) {
        const e57::StructureNode root = file.root();
        const bool images = externalImages && group && root.isDefined("images2D") &&
                            e57::VectorNode(root.get("images2D")).childCount() > 0;
        LoadSaveResult imageResult;
        if (images) {
            // The views are handed to the group only when the whole file reads.
            HolmvarenExternalViewGroup::ViewList views;
            QStringList badPoses;
            imageResult = readE57Images(options, file, views, badPoses);
            if (!badPoses.isEmpty())
                return badImagePoses("load_point_cloud_error", badPoses);
            const LoadSaveResult points = readE57Scans(*this, options, file, *cloud, *trajectory);
            if (!isLoadSaveError(points))
                group->addExternalViews(views);
            LoadSaveResult result;
            result.code = imageResult.code | points.code;
            result.messages = imageResult.messages + points.messages;
            return result;
        }
        return readE57Scans(*this, options, file, *cloud, *trajectory);
    });
}

LoadSaveResult E57LoadSaveFormat::loadExternalImages(LoadSaveOptions &options,
                                                     std::shared_ptr<HolmvarenExternalViewGroup> &group) const
{
    return withE57File(options, "load_external_images_error", [&](e57::ImageFile &file) {
        QStringList badPoses;
        HolmvarenExternalViewGroup::ViewList views;
        const LoadSaveResult result = readE57Images(options, file, views, badPoses);
        if (!badPoses.isEmpty())
            return badImagePoses("load_external_images_error", badPoses);
        if (!isLoadSaveError(result))
            group->addExternalViews(views);
        return result;
    });
}
