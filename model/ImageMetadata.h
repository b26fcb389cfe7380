#pragma once

#include "camera/BundleMetadataTags.h"

#include <QObject>

#include <cstdint>
#include <optional>

// The record of one photograph of the image set: its view id, whether it
// takes part in processing, and what was read from its file.
class ImageMetadata : public QObject
{
    Q_OBJECT

public:
    ImageMetadata(std::uint64_t id, bool enabled, QObject *parent = nullptr);
    // A new object with the source's parent, id, flag and info; no connections.
    ImageMetadata(const ImageMetadata &other);

    std::uint64_t id() const { return mId; }
    bool isEnabled() const { return mEnabled; }
    // Emits metadataChanged only when the flag changes.
    void setEnabled(bool enabled);
    // Read and written in place; writing emits nothing.
    std::optional<BundleMetadataTags> &info() { return mInfo; }
    const std::optional<BundleMetadataTags> &info() const { return mInfo; }

signals:
    void metadataChanged();

private:
    std::uint64_t mId;
    bool mEnabled;
    std::optional<BundleMetadataTags> mInfo;
};
