#include "model/HolmvarenImageSet.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

void moveToApplicationThread(QObject *object)
{
    if (const QCoreApplication *app = QCoreApplication::instance())
        if (object->thread() != app->thread())
            object->moveToThread(app->thread());
}

} // namespace

HolmvarenImageSet::HolmvarenImageSet()
    : mDirectory(QString())
    , mBundle(std::make_shared<Bundle>())
{
    moveToApplicationThread(mBundle.get());
    connectBundle(true);
}

HolmvarenImageSet::~HolmvarenImageSet() = default;

void HolmvarenImageSet::connectBundle(bool withRender)
{
    connect(mBundle.get(), &Bundle::bundleChanged, this, &HolmvarenImageSet::bundleChanged);
    if (withRender)
        connect(mBundle.get(), &Bundle::bundleRenderChanged, this, &HolmvarenImageSet::bundleRenderedChanged);
    connect(mBundle.get(), &Bundle::posesPriorChanged, this, &HolmvarenImageSet::telemetryChanged);
}

void HolmvarenImageSet::connectRecord(ImageMetadata *record)
{
    connect(record, &ImageMetadata::metadataChanged, this, &HolmvarenImageSet::metadataChanged,
            Qt::UniqueConnection);
}

void HolmvarenImageSet::setDirectory(const QDir &dir)
{
    mDirectory.setPath(dir.path());
}

void HolmvarenImageSet::setBundle(const Bundle &other)
{
    mBundle->copyFrom(other);
}

void HolmvarenImageSet::restoreBundleBackup()
{
    if (mBundleBackup && mBundleBackup != mBundle) {
        mBundle->intrinsics = mBundleBackup->intrinsics;
        mBundle->poses = mBundleBackup->poses;
        mBundle->landmarks = mBundleBackup->landmarks;
        mBundle->ground_control_points = mBundleBackup->ground_control_points;
    }
    for (auto &entry : mBundle->ground_control_points)
        entry.second.position.setConstant(std::numeric_limits<double>::quiet_NaN());
    Q_EMIT mBundle->bundleChanged();
    Q_EMIT rawFilesModelChanged();
}

std::shared_ptr<ImageMetadata> HolmvarenImageSet::imageMetadata(Id id) const
{
    return mMetadata.at(id);
}

QString HolmvarenImageSet::imagePath(Id id) const
{
    return mDirectory.absoluteFilePath(mBundle->views.at(id).image_path);
}

QString HolmvarenImageSet::imageName(Id id) const
{
    const auto it = mBundle->views.find(id);
    if (it == mBundle->views.end())
        return QString();
    return QFileInfo(it->second.image_path).completeBaseName();
}

QStringList HolmvarenImageSet::imageFileNames() const
{
    QStringList names;
    for (const auto &entry : mBundle->views)
        names.append(entry.second.image_path);
    return names;
}

std::size_t HolmvarenImageSet::enabledImageCount() const
{
    std::size_t count = 0;
    for (const auto &entry : mMetadata)
        if (entry.second->isEnabled())
            ++count;
    return count;
}

void HolmvarenImageSet::setImagesEnabled(const std::vector<Id> &ids, bool enabled)
{
    for (const Id id : ids) {
        ImageMetadata *record = mMetadata.at(id).get();
        disconnect(record, &ImageMetadata::metadataChanged, this, &HolmvarenImageSet::metadataChanged);
        record->setEnabled(enabled);
        connectRecord(record);
    }
    Q_EMIT metadataChanged();
}

void HolmvarenImageSet::setAllImagesEnabled(bool enabled)
{
    std::vector<Id> ids(mMetadata.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = i;
    setImagesEnabled(ids, enabled);
}

bool HolmvarenImageSet::hasAllImageInfo() const
{
    for (const auto &entry : mMetadata)
        if (!entry.second->info())
            return false;
    return true;
}

QSize HolmvarenImageSet::averageImageSize() const
{
    double width = 0.0;
    double height = 0.0;
    std::size_t count = 0;
    for (const auto &entry : mBundle->views) {
        const auto intrinsic = mBundle->intrinsics_prior.find(entry.second.id_intrinsic);
        if (intrinsic == mBundle->intrinsics_prior.end())
            continue;
        width += intrinsic->second.image_size.width();
        height += intrinsic->second.image_size.height();
        ++count;
    }
    if (count == 0)
        return QSize(-1, -1);
    return QSize(int(std::lround(width / double(count))), int(std::lround(height / double(count))));
}

bool HolmvarenImageSet::hasTelemetry() const
{
    return !mBundle->poses_prior.empty();
}

bool HolmvarenImageSet::isOriented() const
{
    return mBundle->hasOrientedView();
}

void HolmvarenImageSet::syncMetadata()
{
    for (const auto &entry : mBundle->views) {
        std::shared_ptr<ImageMetadata> &record = mMetadata[entry.first];
        if (!record)
            record = std::make_shared<ImageMetadata>(entry.first, true);
        moveToApplicationThread(record.get());
        connectRecord(record.get());
    }
}

HolmvarenImageSet::Ptr HolmvarenImageSet::clone(const HolmvarenImageSet &source, bool withLandmarks, bool withPriors)
{
    auto set = std::make_shared<HolmvarenImageSet>();
    set->mDirectory.setPath(source.mDirectory.path());
    set->mBundle.reset(source.mBundle->clone(withLandmarks, withPriors));
    set->connectBundle(false);
    for (const auto &entry : source.mMetadata) {
        auto record = std::make_shared<ImageMetadata>(*entry.second);
        connect(record.get(), &ImageMetadata::metadataChanged, set.get(), &HolmvarenImageSet::metadataChanged);
        set->mMetadata.emplace(entry.first, std::move(record));
    }
    return set;
}
