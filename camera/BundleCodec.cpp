#include "camera/BundleCodec.h"

#include "camera/Bundle.h"
#include "camera/CameraParameters.h"
#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using HolmvarenAvro::CachingDecoder;
using HolmvarenAvro::CachingEncoder;
using Id = Bundle::Id;

template <typename Map, typename EncodeValue>
void encodeMap(avro::Encoder &e, const Map &map, EncodeValue encodeValue)
{
    e.arrayStart();
    if (!map.empty()) {
        e.setItemCount(map.size());
        for (const auto &entry : map) {
            e.startItem();
            e.encodeLong(static_cast<int64_t>(entry.first));
            encodeValue(entry.second);
        }
    }
    e.arrayEnd();
}

// Clears map, then decodes every item into the entry of its key (found or new).
template <typename Map, typename DecodeValue>
void decodeMap(avro::Decoder &d, Map &map, DecodeValue decodeValue)
{
    map.clear();
    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext())
        for (size_t i = 0; i < n; ++i) {
            const Id key = static_cast<Id>(d.decodeLong());
            decodeValue(map[key]);
        }
}

void encodeVector2d(avro::Encoder &e, const Eigen::Vector2d &v)
{
    e.encodeDouble(v.x());
    e.encodeDouble(v.y());
}

Eigen::Vector2d decodeVector2d(avro::Decoder &d)
{
    const double x = d.decodeDouble();
    const double y = d.decodeDouble();
    return Eigen::Vector2d(x, y);
}

Eigen::Vector3d decodeVector3d(avro::Decoder &d)
{
    Eigen::Vector3d v;
    HolmvarenAvro::decodeVector3d(d, v);
    return v;
}

// Row after row: m00, m01, m02, m10, ...
void encodeMatrix3d(avro::Encoder &e, const Eigen::Matrix3d &m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            e.encodeDouble(m(r, c));
}

Eigen::Matrix3d decodeMatrix3d(avro::Decoder &d)
{
    Eigen::Matrix3d m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = d.decodeDouble();
    return m;
}

void encodeMotion(avro::Encoder &e, const Pose::Motion &motion)
{
    HolmvarenAvro::encodeVector3d(e, motion.rotation.axis());
    e.encodeDouble(motion.rotation.angle());
    HolmvarenAvro::encodeVector3d(e, motion.center);
}

Pose::Motion decodeMotion(avro::Decoder &d)
{
    const Eigen::Vector3d axis = decodeVector3d(d);
    const double angle = d.decodeDouble();
    const Eigen::Vector3d center = decodeVector3d(d);
    return Pose::Motion(Eigen::AngleAxisd(angle, axis), center);
}

void encodePosePrior(avro::Encoder &e, const PosePrior &p)
{
    HolmvarenAvro::encodeVector3d(e, p.position);
    HolmvarenAvro::encodeVector3d(e, p.position_precision);
    e.encodeDouble(p.yaw);
    e.encodeDouble(p.pitch);
    e.encodeDouble(p.roll);
    e.encodeDouble(p.angle_precision);
    HolmvarenAvro::encodeVector3d(e, p.position_offset);
    e.encodeDouble(p.yaw_relative);
    e.encodeDouble(p.pitch_relative);
    e.encodeDouble(p.roll_relative);
    e.encodeDouble(p.height_above_ground_level);
    e.encodeDouble(p.sensor_readout_time);
    encodeMotion(e, p.motion);
    e.encodeDouble(p.target_distance);
}

void decodePosePrior(avro::Decoder &d, PosePrior &p)
{
    p.position = decodeVector3d(d);
    p.position_precision = decodeVector3d(d);
    p.yaw = d.decodeDouble();
    p.pitch = d.decodeDouble();
    p.roll = d.decodeDouble();
    p.angle_precision = d.decodeDouble();
    p.position_offset = decodeVector3d(d);
    p.yaw_relative = d.decodeDouble();
    p.pitch_relative = d.decodeDouble();
    p.roll_relative = d.decodeDouble();
    p.height_above_ground_level = d.decodeDouble();
    p.sensor_readout_time = d.decodeDouble();
    p.motion = decodeMotion(d);
    const double distance = d.decodeDouble();
    // 0 and the schema default both mean that there is no target distance.
    p.target_distance = distance == 0.0 ? std::numeric_limits<double>::quiet_NaN() : distance;
}

void encodeGcpParameters(avro::Encoder &e, const AbstractGCPParameters *parameters)
{
    if (const auto *circle = dynamic_cast<const CircleGCPParameters *>(parameters)) {
        e.encodeUnionIndex(1);
        e.encodeDouble(circle->diameter);
    } else if (const auto *square = dynamic_cast<const SquareTagGCPParameters *>(parameters)) {
        e.encodeUnionIndex(2);
        e.encodeDouble(square->size);
    } else if (dynamic_cast<const AprilTagGCPParameters *>(parameters)) {
        e.encodeUnionIndex(3);
        e.encodeInt(0);
    } else if (dynamic_cast<const ManualTagGCPParameters *>(parameters)) {
        e.encodeUnionIndex(4);
        e.encodeInt(0);
    } else {
        e.encodeUnionIndex(0);
        e.encodeNull();
    }
}

std::unique_ptr<AbstractGCPParameters> decodeGcpParameters(avro::Decoder &d)
{
    switch (d.decodeUnionIndex()) {
    case 0:
        d.decodeNull();
        return std::make_unique<CircleGCPParameters>(kDefaultGcpTargetSize);
    case 1:
        return std::make_unique<CircleGCPParameters>(d.decodeDouble());
    case 2:
        return std::make_unique<SquareTagGCPParameters>(d.decodeDouble());
    case 3:
        d.decodeInt();
        return std::make_unique<AprilTagGCPParameters>();
    case 4:
        d.decodeInt();
        return std::make_unique<ManualTagGCPParameters>();
    default:
        throw avro::Exception("Union index too big");
    }
}

} // namespace

void encodeBundle(CachingEncoder &e, const Bundle &bundle)
{
    encodeMap(e, bundle.views, [&](const Bundle::View &v) {
        HolmvarenAvro::encodeQString(e, v.image_path);
        e.encodeLong(static_cast<int64_t>(v.id_view));
        e.encodeLong(static_cast<int64_t>(v.id_pose));
        e.encodeLong(static_cast<int64_t>(v.id_intrinsic));
    });
    const auto encodeIntrinsic = [&](const CameraIntrinsicParameters &p) { encodeCameraIntrinsicParameters(e, p); };
    encodeMap(e, bundle.intrinsics, encodeIntrinsic);
    encodeMap(e, bundle.intrinsics_prior, encodeIntrinsic);
    encodeMap(e, bundle.poses, [&](const Pose &p) {
        encodeMatrix3d(e, p.rotation());
        HolmvarenAvro::encodeVector3d(e, p.center());
        encodeMotion(e, p.motion());
    });
    encodeMap(e, bundle.poses_prior, [&](const PosePrior &p) { encodePosePrior(e, p); });
    encodeMap(e, bundle.ground_control_points, [&](const Bundle::GroundControlPoint &g) {
        HolmvarenAvro::encodeVector3d(e, g.position);
        encodeMap(e, g.observations, [&](const Bundle::GroundControlPoint::Observation &o) {
            encodeVector2d(e, o.position);
            e.encodeBool(o.enabled);
            e.encodeBool(o.automatic);
        });
    });
    encodeMap(e, bundle.ground_control_points_prior, [&](const Bundle::GroundControlPointPrior &g) {
        HolmvarenAvro::encodeVector3d(e, g.position);
        HolmvarenAvro::encodeQString(e, g.name);
        const auto *circle = dynamic_cast<const CircleGCPParameters *>(g.parameters.get());
        e.encodeDouble(circle ? circle->diameter : 0.0);
        e.encodeBool(g.control);
        encodeGcpParameters(e, g.parameters.get());
    });
    encodeMap(e, bundle.landmarks, [&](const Bundle::Landmark &l) {
        HolmvarenAvro::encodeVector3d(e, l.position);
        e.encodeFixed(l.color.data(), l.color.size());
        encodeMap(e, l.observations, [&](const Bundle::Landmark::Observation &o) {
            e.encodeLong(static_cast<int64_t>(o.id_feature));
            encodeVector2d(e, o.position);
            e.encodeFloat(o.scale);
        });
    });
    e.encodeBool(bundle.local);
}

void decodeBundle(CachingDecoder &d, Bundle &bundle)
{
    decodeMap(d, bundle.views, [&](Bundle::View &v) {
        HolmvarenAvro::decodeQString(d, v.image_path);
        v.id_view = static_cast<Id>(d.decodeLong());
        v.id_pose = static_cast<Id>(d.decodeLong());
        v.id_intrinsic = static_cast<Id>(d.decodeLong());
    });
    const auto decodeIntrinsic = [&](CameraIntrinsicParameters &p) { decodeCameraIntrinsicParameters(d, p); };
    decodeMap(d, bundle.intrinsics, decodeIntrinsic);
    decodeMap(d, bundle.intrinsics_prior, decodeIntrinsic);
    decodeMap(d, bundle.poses, [&](Pose &p) {
        const Eigen::Matrix3d rotation = decodeMatrix3d(d);
        const Eigen::Vector3d center = decodeVector3d(d);
        p = Pose(rotation, center);
        p.motion() = decodeMotion(d);
    });
    decodeMap(d, bundle.poses_prior, [&](PosePrior &p) { decodePosePrior(d, p); });
    for (auto &entry : bundle.poses_prior)
        entry.second.viewId = entry.first;
    decodeMap(d, bundle.ground_control_points, [&](Bundle::GroundControlPoint &g) {
        g.position = decodeVector3d(d);
        decodeMap(d, g.observations, [&](Bundle::GroundControlPoint::Observation &o) {
            o.position = decodeVector2d(d);
            o.enabled = d.decodeBool();
            o.automatic = d.decodeBool();
        });
    });
    decodeMap(d, bundle.ground_control_points_prior, [&](Bundle::GroundControlPointPrior &g) {
        g.position = decodeVector3d(d);
        HolmvarenAvro::decodeQString(d, g.name);
        d.decodeDouble(); // the diameter is carried by the parameters
        g.control = d.decodeBool();
        g.parameters = decodeGcpParameters(d);
    });
    decodeMap(d, bundle.landmarks, [&](Bundle::Landmark &l) {
        l.position = decodeVector3d(d);
        std::vector<uint8_t> color;
        d.decodeFixed(3, color);
        for (size_t i = 0; i < 3 && i < color.size(); ++i)
            l.color[i] = color[i];
        decodeMap(d, l.observations, [&](Bundle::Landmark::Observation &o) {
            o.id_feature = static_cast<Id>(d.decodeLong());
            o.position = decodeVector2d(d);
            o.scale = d.decodeFloat();
        });
    });
    bundle.local = d.decodeBool();
}

void encodeRenderedObject(avro::Encoder &e, const HolmvarenRenderedObject &object)
{
    HolmvarenAvro::encodeQString(e, object.name);
    e.encodeBool(object.rendered);
}

void decodeRenderedObject(avro::Decoder &d, HolmvarenRenderedObject &object)
{
    HolmvarenAvro::decodeQString(d, object.name);
    object.rendered = d.decodeBool();
}
