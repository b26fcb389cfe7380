#include "model/ImageSetRecord.h"

#include "camera/Bundle.h"
#include "camera/BundleCodec.h"
#include "camera/BundleMetadataTags.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"
#include "model/RecordSupport.h"
#include "model/StoredFolder.h"

#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>

namespace HolmvarenAvro {

namespace {

template <typename T, typename Write> void encodeOptional(avro::Encoder &e, const std::optional<T> &value, Write write)
{
    if (!value) {
        e.encodeUnionIndex(0);
        e.encodeNull();
        return;
    }
    e.encodeUnionIndex(1);
    write(*value);
}

template <typename T, typename Read> void decodeOptional(avro::Decoder &d, std::optional<T> &value, Read read)
{
    if (!decodeOptionalBranch(d))
        return;
    T decoded{};
    read(decoded);
    value = std::move(decoded);
}

void encodeOptionalDouble(avro::Encoder &e, const std::optional<double> &value)
{
    encodeOptional(e, value, [&e](double v) { e.encodeDouble(v); });
}

void decodeOptionalDouble(avro::Decoder &d, std::optional<double> &value)
{
    decodeOptional(d, value, [&d](double &v) { v = d.decodeDouble(); });
}

void encodeMakeModel(avro::Encoder &e, const BundleMetadataTags::MakeModel &value)
{
    encodeQString(e, value.make);
    encodeQString(e, value.model);
}

void decodeMakeModel(avro::Decoder &d, BundleMetadataTags::MakeModel &value)
{
    decodeQString(d, value.make);
    decodeQString(d, value.model);
}

// The three doubles of the calibration, orientation and RTK precision records.
template <typename Triple> void encodeTriple(avro::Encoder &e, const Triple &a, double Triple::*x, double Triple::*y,
                                             double Triple::*z)
{
    e.encodeDouble(a.*x);
    e.encodeDouble(a.*y);
    e.encodeDouble(a.*z);
}

template <typename Triple> void decodeTriple(avro::Decoder &d, Triple &a, double Triple::*x, double Triple::*y,
                                             double Triple::*z)
{
    a.*x = d.decodeDouble();
    a.*y = d.decodeDouble();
    a.*z = d.decodeDouble();
}

void encodeOrientation(avro::Encoder &e, const BundleMetadataTags::Orientation &o)
{
    using O = BundleMetadataTags::Orientation;
    encodeTriple(e, o, &O::yaw, &O::pitch, &O::roll);
}

void decodeOrientation(avro::Decoder &d, BundleMetadataTags::Orientation &o)
{
    using O = BundleMetadataTags::Orientation;
    decodeTriple(d, o, &O::yaw, &O::pitch, &O::roll);
}

} // namespace

void encodeMetadataTags(CachingEncoder &encoder, const BundleMetadataTags &tags)
{
    avro::Encoder &e = encoder;
    encodeMakeModel(e, tags.camera);
    encodeMakeModel(e, tags.lens);
    e.encodeInt(tags.image_size.width());
    e.encodeInt(tags.image_size.height());
    encodeQDateTime(e, tags.change_datetime);
    encodeQDateTime(e, tags.original_datetime);
    encodeQDateTime(e, tags.digitized_datetime);
    encodeOptionalDouble(e, tags.focal_length);
    encodeOptionalDouble(e, tags.focal_length_in_35mm);
    e.encodeBool(tags.undistorted);
    encodeOptional(e, tags.dewarp_parameters, [&e](const std::vector<double> &values) {
        e.arrayStart();
        if (!values.empty()) {
            e.setItemCount(values.size());
            for (double value : values) {
                e.startItem();
                e.encodeDouble(value);
            }
        }
        e.arrayEnd();
    });
    using C = BundleMetadataTags::Calibrated;
    encodeOptional(e, tags.calibrated, [&e](const C &c) {
        encodeTriple(e, c, &C::focal_length, &C::optical_center_x, &C::optical_center_y);
    });
    encodeOptionalDouble(e, tags.geolocation.latitude);
    encodeOptionalDouble(e, tags.geolocation.longitude);
    encodeOptionalDouble(e, tags.geolocation.altitude);
    encodeOptionalDouble(e, tags.geolocation.relative_altitude);
    encodeOptional(e, tags.flight_orientation, [&e](const auto &o) { encodeOrientation(e, o); });
    encodeOptional(e, tags.gimbal_orientation, [&e](const auto &o) { encodeOrientation(e, o); });
    using R = BundleMetadataTags::RtkPrecision;
    encodeOptional(e, tags.rtk_precision, [&e](const R &r) {
        encodeTriple(e, r, &R::std_latitude, &R::std_longitude, &R::std_height);
    });
    encodeOptionalDouble(e, tags.digital_zoom_ratio);
    encodeOptionalDouble(e, tags.target_distance);
}

void decodeMetadataTags(CachingDecoder &decoder, BundleMetadataTags &tags)
{
    avro::Decoder &d = decoder;
    decodeMakeModel(d, tags.camera);
    decodeMakeModel(d, tags.lens);
    const int width = d.decodeInt();
    const int height = d.decodeInt();
    tags.image_size = QSize(width, height);
    decodeQDateTime(d, tags.change_datetime);
    decodeQDateTime(d, tags.original_datetime);
    decodeQDateTime(d, tags.digitized_datetime);
    decodeOptionalDouble(d, tags.focal_length);
    decodeOptionalDouble(d, tags.focal_length_in_35mm);
    tags.undistorted = d.decodeBool();
    decodeOptional(d, tags.dewarp_parameters, [&d](std::vector<double> &values) {
        for (size_t count = d.arrayStart(); count != 0; count = d.arrayNext()) {
            for (size_t i = 0; i < count; ++i)
                values.push_back(d.decodeDouble());
        }
    });
    using C = BundleMetadataTags::Calibrated;
    decodeOptional(d, tags.calibrated, [&d](C &c) {
        decodeTriple(d, c, &C::focal_length, &C::optical_center_x, &C::optical_center_y);
    });
    decodeOptionalDouble(d, tags.geolocation.latitude);
    decodeOptionalDouble(d, tags.geolocation.longitude);
    decodeOptionalDouble(d, tags.geolocation.altitude);
    decodeOptionalDouble(d, tags.geolocation.relative_altitude);
    decodeOptional(d, tags.flight_orientation, [&d](auto &o) { decodeOrientation(d, o); });
    decodeOptional(d, tags.gimbal_orientation, [&d](auto &o) { decodeOrientation(d, o); });
    using R = BundleMetadataTags::RtkPrecision;
    decodeOptional(d, tags.rtk_precision, [&d](R &r) {
        decodeTriple(d, r, &R::std_latitude, &R::std_longitude, &R::std_height);
    });
    decodeOptionalDouble(d, tags.digital_zoom_ratio);
    decodeOptionalDouble(d, tags.target_distance);
}

void encodeImageMetadata(CachingEncoder &encoder, const std::shared_ptr<ImageMetadata> &record)
{
    encoder.encodeBool(record->isEnabled());
    if (!record->info()) {
        encoder.encodeUnionIndex(0);
        encoder.encodeNull();
        return;
    }
    encoder.encodeUnionIndex(1);
    encodeMetadataTags(encoder, *record->info());
}

void decodeImageMetadata(CachingDecoder &decoder, std::shared_ptr<ImageMetadata> &slot)
{
    const bool enabled = decoder.decodeBool();
    slot = std::make_shared<ImageMetadata>(0, enabled);
    if (decodeOptionalBranch(decoder)) {
        BundleMetadataTags tags;
        tags.image_size = QSize(0, 0);
        decodeMetadataTags(decoder, tags);
        slot->info() = std::move(tags);
    }
}

void encodeImageSet(CachingEncoder &encoder, const HolmvarenImageSet &set)
{
    encodeQString(encoder, storedFolderPath(set.directory()));
    encodeBundle(encoder, *set.bundle());
    if (const std::shared_ptr<Bundle> &backup = set.bundleBackup()) {
        encoder.encodeUnionIndex(1);
        encodeBundle(encoder, *backup);
    } else {
        encoder.encodeUnionIndex(0);
        encoder.encodeNull();
    }
    const HolmvarenImageSet::MetadataMap &records = set.metadata();
    encoder.arrayStart();
    if (!records.empty()) {
        encoder.setItemCount(records.size());
        for (const auto &entry : records) {
            encoder.startItem();
            encodeInt64(encoder, int64_t(entry.first));
            encodeImageMetadata(encoder, entry.second);
        }
    }
    encoder.arrayEnd();
}

void decodeImageSet(CachingDecoder &decoder, HolmvarenImageSet &set)
{
    QString directory;
    decodeQString(decoder, directory);
    set.setDirectory(QDir(directory));
    decodeBundle(decoder, *set.bundle());
    if (decodeOptionalBranch(decoder)) {
        std::shared_ptr<Bundle> &backup = set.bundleBackup();
        if (!backup) {
            // Bundles belong to the application's thread, like the set's own.
            backup = std::make_shared<Bundle>();
            if (const QCoreApplication *app = QCoreApplication::instance())
                backup->moveToThread(app->thread());
        }
        decodeBundle(decoder, *backup);
    }
    HolmvarenImageSet::MetadataMap &records = set.mMetadata;
    records.clear();
    for (size_t count = decoder.arrayStart(); count != 0; count = decoder.arrayNext()) {
        for (size_t i = 0; i < count; ++i) {
            int64_t key = 0;
            decodeInt64(decoder, key);
            decodeImageMetadata(decoder, records[HolmvarenImageSet::Id(key)]);
        }
    }
    // Each record takes its key as its view id.
    for (auto &entry : records) {
        auto record = std::make_shared<ImageMetadata>(entry.first, entry.second->isEnabled());
        record->info() = std::move(entry.second->info());
        entry.second = std::move(record);
    }
    set.syncMetadata();
}

} // namespace HolmvarenAvro
