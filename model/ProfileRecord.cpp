#include "model/ProfileRecord.h"

#include "io/avro/Exception.h"
#include "io/base/ValueCodecs.h"
#include "model/ArrayCodec.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/PointCloudRecord.h"
#include "model/RenderedObjectRecord.h"

namespace HolmvarenAvro {

namespace {

void encodeXYZ(avro::Encoder &encoder, const Eigen::Vector3d &value)
{
    encoder.encodeDouble(value.x());
    encoder.encodeDouble(value.y());
    encoder.encodeDouble(value.z());
}

Eigen::Vector3d decodeXYZ(avro::Decoder &decoder)
{
    Eigen::Vector3d value;
    value.x() = decoder.decodeDouble();
    value.y() = decoder.decodeDouble();
    value.z() = decoder.decodeDouble();
    return value;
}

} // namespace

void encodeProfiles(CachingEncoder &encoder, const std::vector<HolmvarenProfile::Ptr> &profiles)
{
    encodeArray(encoder, profiles, [&encoder](const HolmvarenProfile::Ptr &profile) {
        if (!profile)
            throw avro::Exception("Shared pointer within vector cannot be uninitialized");
        encodeProfileItem(encoder, *profile);
    });
}

void decodeProfiles(CachingDecoder &decoder, std::vector<HolmvarenProfile::Ptr> &profiles)
{
    profiles.clear();
    decodeArray(decoder, [&]() { profiles.push_back(decodeProfileItem(decoder)); });
}

void encodeProfileItem(CachingEncoder &encoder, const HolmvarenProfile &profile)
{
    if (const auto *transverse = dynamic_cast<const HolmvarenTransverseProfile *>(&profile)) {
        encoder.encodeUnionIndex(1);
        encodeTransverseProfile(encoder, *transverse);
    } else {
        encoder.encodeUnionIndex(0);
        encodeProfile(encoder, profile);
    }
}

HolmvarenProfile::Ptr decodeProfileItem(CachingDecoder &decoder)
{
    switch (decoder.decodeUnionIndex()) {
    case 0: {
        auto profile = std::make_shared<HolmvarenProfile>();
        decodeProfile(decoder, *profile);
        return profile;
    }
    case 1: {
        auto profile = std::make_shared<HolmvarenTransverseProfile>();
        decodeTransverseProfile(decoder, *profile);
        return profile;
    }
    default:
        throw avro::Exception("Union index too big");
    }
}

void encodeProfile(CachingEncoder &encoder, const HolmvarenProfile &profile)
{
    encodeRenderedObject(encoder, profile);
    encodeVector3d(encoder, profile.origin);
    encoder.encodeInt(profile.id());
    encoder.encodeInt(profile.groupId);
    encoder.encodeInt(profile.cloudId);
    encodeQPointFVector(encoder, profile.definitionLine);
    encodeQPointFVector(encoder, profile.line2d);
    encodeArray(encoder, profile.points2d, [&encoder](const QPointF &point) { encodeQPointF(encoder, point); });
    encodeArray(encoder, profile.line3d, [&encoder](const Eigen::Vector3d &point) { encodeXYZ(encoder, point); });
    if (profile.points3d)
        encodePointCloud(encoder, *profile.points3d);
    else
        encodePointCloud(encoder, HolmvarenPointCloud());
    encodeArray(encoder, profile.annotations, [&encoder](const HolmvarenProfile::Annotation &annotation) {
        encodeProfileAnnotation(encoder, annotation);
    });
    encoder.encodeFloat(profile.transverseDistance);
}

void decodeProfile(CachingDecoder &decoder, HolmvarenProfile &profile)
{
    decodeRenderedObject(decoder, profile);
    decodeVector3d(decoder, profile.origin);
    profile.setId(decoder.decodeInt());
    profile.groupId = decoder.decodeInt();
    profile.cloudId = decoder.decodeInt();
    decodeQPointFVector(decoder, profile.definitionLine);
    decodeQPointFVector(decoder, profile.line2d);
    profile.points2d.clear();
    decodeArray(decoder, [&]() {
        QPointF point;
        decodeQPointF(decoder, point);
        profile.points2d.append(point);
    });
    profile.line3d.clear();
    decodeArray(decoder, [&]() { profile.line3d.push_back(decodeXYZ(decoder)); });
    profile.points3d = std::make_shared<HolmvarenPointCloud>();
    decodePointCloud(decoder, *profile.points3d);
    profile.annotations.clear();
    decodeArray(decoder, [&]() {
        HolmvarenProfile::Annotation annotation;
        decodeProfileAnnotation(decoder, annotation);
        profile.annotations.push_back(annotation);
    });
    profile.transverseDistance = decoder.decodeFloat();
}

void encodeTransverseProfile(CachingEncoder &encoder, const HolmvarenTransverseProfile &profile)
{
    encodeProfile(encoder, profile);
    encoder.encodeFloat(profile.transverseDistanceLeft);
    encoder.encodeFloat(profile.transverseDistanceRight);
    encoder.encodeFloat(profile.transverseDistanceStart);
}

void decodeTransverseProfile(CachingDecoder &decoder, HolmvarenTransverseProfile &profile)
{
    decodeProfile(decoder, profile);
    profile.transverseDistanceLeft = decoder.decodeFloat();
    profile.transverseDistanceRight = decoder.decodeFloat();
    profile.transverseDistanceStart = decoder.decodeFloat();
}

void encodeProfileAnnotation(avro::Encoder &encoder, const HolmvarenProfile::Annotation &annotation)
{
    encodeQString(encoder, annotation.name);
    encodeQPointF(encoder, annotation.position2d);
    encodeXYZ(encoder, annotation.position3d);
}

void decodeProfileAnnotation(avro::Decoder &decoder, HolmvarenProfile::Annotation &annotation)
{
    decodeQString(decoder, annotation.name);
    decodeQPointF(decoder, annotation.position2d);
    annotation.position3d = decodeXYZ(decoder);
}

} // namespace HolmvarenAvro
