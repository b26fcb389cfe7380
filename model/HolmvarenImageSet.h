#pragma once

#include "camera/Bundle.h"
#include "model/ImageMetadata.h"

#include <QDir>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Approximator {
class Proxy;
}

class HolmvarenImageSet;

namespace HolmvarenAvro {
class CachingDecoder;
void decodeImageSet(CachingDecoder &decoder, HolmvarenImageSet &set);
} // namespace HolmvarenAvro

// The project's photographs: their folder, the bundle in which each is one
// view, and one record per photograph keyed by view id. No lock: the long
// operations change it from their caller's thread while nothing else uses it.
// The bundle and the records that passed through syncMetadata belong to the
// application's thread; signals reach receivers there queued.
class HolmvarenImageSet : public QObject
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<HolmvarenImageSet>;
    using Id = std::uint64_t;
    using MetadataMap = std::map<Id, std::shared_ptr<ImageMetadata>>;

    // An empty folder path, a new bundle (moved to the application's thread)
    // forwarded to bundleChanged, bundleRenderedChanged and telemetryChanged.
    HolmvarenImageSet();
    ~HolmvarenImageSet() override;

    // Folder of the photographs; views' relative image paths start there.
    const QDir &directory() const { return mDirectory; }
    // Takes dir's path; no signal.
    void setDirectory(const QDir &dir);

    std::shared_ptr<Bundle> &bundle() { return mBundle; }
    const std::shared_ptr<Bundle> &bundle() const { return mBundle; }
    std::shared_ptr<Bundle> sharedBundle() const { return mBundle; }
    // Copies other into the set's own bundle object (identity and
    // connections kept); the backup is not touched.
    void setBundle(const Bundle &other);

    // Full copy of the bundle as the last alignment left it; may be null.
    std::shared_ptr<Bundle> &bundleBackup() { return mBundleBackup; }
    const std::shared_ptr<Bundle> &bundleBackup() const { return mBundleBackup; }
    bool hasBundleBackup() const { return mBundleBackup != nullptr; }
    // Takes intrinsics, poses, landmarks and GCPs from the backup (when held),
    // sets every GCP position to NaN, emits the bundle's bundleChanged and
    // then rawFilesModelChanged.
    void restoreBundleBackup();

    const MetadataMap &metadata() const { return mMetadata; }
    // Throws std::out_of_range for an id without a record.
    std::shared_ptr<ImageMetadata> imageMetadata(Id id) const;
    // Absolute path of the view's photograph; std::out_of_range without the view.
    QString imagePath(Id id) const;
    // File name of the view's image without its last suffix; empty without the view.
    QString imageName(Id id) const;
    // The image paths of the views in view id order, as stored.
    QStringList imageFileNames() const;
    std::size_t enabledImageCount() const;
    // Sets the flags with one metadataChanged at the end (also for an empty
    // list or no change); std::out_of_range at the first id without a record.
    void setImagesEnabled(const std::vector<Id> &ids, bool enabled);
    // setImagesEnabled on the ids 0 to n-1, n being the number of records.
    void setAllImagesEnabled(bool enabled);
    bool hasAllImageInfo() const;
    // Mean image size of the views with a prior intrinsic, rounded; (-1, -1)
    // when there is none.
    QSize averageImageSize() const;
    bool hasTelemetry() const;
    bool isOriented() const;
    // Gives every view of the bundle a record (enabled when new), moved to the
    // application's thread and connected once. Emits nothing.
    void syncMetadata();

    // A private copy for work in another thread: a cloned bundle (landmarks and
    // priors as asked), copies of the records, no backup; nothing is moved.
    static Ptr clone(const HolmvarenImageSet &source, bool withLandmarks, bool withPriors);

    // Replaces the content by the photographs of files (the first decides the
    // folder): reads every file's metadata with proxy's check point between
    // files, then makes one view and one enabled record per readable file
    // (views numbered 0 to n-1 in path order). assumedFocal (may be null)
    // receives the prior intrinsics whose focal length had to be assumed.
    // A failure or a stop leaves the set, its folder and its bundle as they were.
    void loadImages(const QStringList &files, Approximator::Proxy &proxy, std::set<Id> *assumedFocal);
    // Reads the info of the records that lack it; results are stored only
    // after the last one, without signals. A failure or a stop changes nothing.
    void readImageMetadata(Approximator::Proxy &proxy);
    // loadImages on the JPEG files (*.jpg, *.jpeg, any case) of folder.
    static void loadImagesFromDirectory(HolmvarenImageSet &set, const QDir &folder, Approximator::Proxy &proxy);

signals:
    void metadataChanged();
    void rawFilesModelChanged();
    void bundleChanged();
    void bundleRenderedChanged();
    void telemetryChanged();

private:
    // The record reader replaces the records.
    friend void HolmvarenAvro::decodeImageSet(HolmvarenAvro::CachingDecoder &decoder, HolmvarenImageSet &set);

    void connectBundle(bool withRender);
    void connectRecord(ImageMetadata *record);

    QDir mDirectory;
    std::shared_ptr<Bundle> mBundle;
    std::shared_ptr<Bundle> mBundleBackup;
    MetadataMap mMetadata;
};
