#include "model/HolmvarenImageSet.h"

#include "core/Approximator.h"

#include <QFileInfo>

#include <utility>

void HolmvarenImageSet::loadImages(const QStringList &files, Approximator::Proxy &proxy, std::set<Id> *assumedFocal)
{
    // Everything is read and built aside; the set changes only after success.
    QDir folder(mDirectory.path());
    if (!files.isEmpty())
        folder.setPath(QFileInfo(files.first()).absolutePath());
    const QDir absoluteFolder(folder.absolutePath());

    QStringList sorted = files;
    sorted.sort(Qt::CaseInsensitive);
    for (QString &file : sorted)
        file = absoluteFolder.relativeFilePath(QFileInfo(file).absoluteFilePath());

    const std::shared_ptr<Approximator::Stepper> stepper = proxy.cast<Approximator::Stepper>(sorted.size());
    std::map<QString, BundleMetadataTags> tagsByPath;
    for (const QString &path : sorted) {
        stepper->checkPoint();
        // The absolute form reads the same file whatever the current folder is.
        if (std::optional<BundleMetadataTags> tags = readImageMetadataTags(absoluteFolder.absoluteFilePath(path)))
            tagsByPath[path] = std::move(*tags);
        stepper->step(1);
    }

    Bundle fresh;
    std::set<Id> assumed;
    const std::map<Id, BundleMetadataTags> tagsByView = fresh.addViews(tagsByPath, &assumed);

    mBundle->clear();
    mBundleBackup.reset();
    mMetadata.clear();
    mDirectory.setPath(folder.path());
    mBundle->copyFrom(fresh);
    Q_EMIT mBundle->posesPriorChanged();
    if (assumedFocal)
        *assumedFocal = std::move(assumed);
    syncMetadata();
    for (const auto &entry : tagsByView)
        mMetadata.at(entry.first)->info() = entry.second;
    Q_EMIT rawFilesModelChanged();
}

void HolmvarenImageSet::readImageMetadata(Approximator::Proxy &proxy)
{
    const std::shared_ptr<Approximator::Stepper> stepper = proxy.cast<Approximator::Stepper>(mMetadata.size());
    std::vector<std::pair<ImageMetadata *, std::optional<BundleMetadataTags>>> results;
    for (const auto &entry : mMetadata) {
        if (!entry.second->info()) {
            stepper->checkPoint();
            results.emplace_back(entry.second.get(), readImageMetadataTags(imagePath(entry.first)));
        }
        stepper->step(1);
    }
    for (auto &result : results)
        result.first->info() = std::move(result.second);
}

void HolmvarenImageSet::loadImagesFromDirectory(HolmvarenImageSet &set, const QDir &folder, Approximator::Proxy &proxy)
{
    const QDir absolute(folder.absolutePath());
    QStringList files;
    for (const QString &name : absolute.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files))
        files.append(absolute.absoluteFilePath(name));
    set.loadImages(files, proxy, nullptr);
}
