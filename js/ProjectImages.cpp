#include "js/Project.h"

#include "js/ImageData.h"
#include "js/ScriptErrors.h"
#include "js/ScriptProgress.h"
#include "js/TelemetryData.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace Holmvaren::js {

void Project::connectImageSet()
{
    const auto project = lock();
    const auto &imageSet = project->imageSet();
    connect(imageSet.get(), &HolmvarenImageSet::rawFilesModelChanged, this, &Project::refreshImages);
    connect(imageSet.get(), &HolmvarenImageSet::telemetryChanged, this, &Project::refreshImages);
    connect(imageSet->bundle().get(), &Bundle::bundleChanged, this, &Project::refreshImages);
}

namespace {

// Keeps the records of map whose key is still wanted (keep says so) and
// deletes the others, so a record a script holds goes on working while its
// view stays; records for new keys come from make.
template <typename Record, typename Wanted, typename Keep, typename Make>
void syncRecords(std::map<std::uint64_t, Record *> &records, const Wanted &wanted, Keep &&keep, Make &&make)
{
    for (auto it = records.begin(); it != records.end();) {
        const auto found = wanted.find(it->first);
        if (found != wanted.end() && keep(*it->second, found->second)) {
            ++it;
            continue;
        }
        delete it->second;
        it = records.erase(it);
    }
    for (const auto &[id, value] : wanted) {
        if (!records.count(id))
            records[id] = make(id, value);
    }
}

} // namespace

void Project::refreshImages()
{
    const auto project = lock();
    if (!project)
        return;
    const auto &imageSet = project->imageSet();
    const std::shared_ptr<Bundle> bundle = imageSet->sharedBundle();
    syncRecords(
        mImages, bundle->views, [](const ImageData &, const Bundle::View &) { return true; },
        [&](std::uint64_t id, const Bundle::View &) { return new ImageData(imageSet, static_cast<int>(id), this); });
    // Only views whose pose has a telemetry prior get a record.
    std::map<std::uint64_t, std::uint64_t> priorPoses;
    for (const auto &[id, view] : bundle->views) {
        if (bundle->poses_prior.count(view.id_pose))
            priorPoses[id] = view.id_pose;
    }
    syncRecords(
        mTelemetry, priorPoses,
        [&](const TelemetryData &record, std::uint64_t poseId) { return record.reads(*bundle, poseId); },
        [&](std::uint64_t id, std::uint64_t poseId) {
            return new TelemetryData(bundle, static_cast<int>(id), poseId, this);
        });
}

void Project::loadImages(const QString &dir)
{
    guarded(this, [&] {
        const auto project = lock();
        if (!project)
            return;
        // Made absolute once, so a relative folder names what the script meant.
        const QDir folder(QFileInfo(dir).absoluteFilePath());
        if (!folder.exists())
            throw std::runtime_error(tr("folder_missing").arg(folder.path()).toStdString());
        // Scripts may rely on the folder being the current directory; a
        // failed read brings the previous one back. The project's folders
        // are absolute and do not depend on it.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        try {
            ScriptProgress progress;
            HolmvarenImageSet::loadImagesFromDirectory(*project->imageSet(), folder, progress.proxy);
        } catch (...) {
            QDir::setCurrent(previous);
            throw;
        }
    });
}

} // namespace Holmvaren::js
