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

void Project::refreshImages()
{
    clearRecords();
    const auto project = lock();
    if (!project)
        return;
    const auto &imageSet = project->imageSet();
    const std::shared_ptr<Bundle> bundle = imageSet->sharedBundle();
    for (const auto &[id, view] : bundle->views)
        mImages[id] = new ImageData(imageSet, static_cast<int>(id), this);
    for (const auto &[id, view] : bundle->views) {
        if (bundle->poses_prior.count(view.id_pose))
            mTelemetry[id] = new TelemetryData(bundle, static_cast<int>(id), view.id_pose, this);
    }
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
        // The folder becomes the current directory; the folders the project
        // holds are rebased so they keep naming the same places, also when
        // reading fails and the previous directory comes back.
        const QDir previous(QDir::currentPath());
        project->rebasePaths(folder, false);
        try {
            ScriptProgress progress;
            HolmvarenImageSet::loadImagesFromDirectory(*project->imageSet(), folder, progress.proxy);
        } catch (...) {
            project->rebasePaths(previous, false);
            throw;
        }
    });
}

} // namespace Holmvaren::js
