#include "camera/LegacyBundle.h"

#include "camera/Bundle.h"
#include "camera/LegacyCamera.h"
#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"

#include <Eigen/Geometry>

#include <cstring>
#include <set>
#include <vector>

namespace {

using Id = Bundle::Id;

struct LegacyVector3d
{
    double x, y, z;
};
static_assert(sizeof(LegacyVector3d) == 24 && alignof(LegacyVector3d) == 8, "LegacyVector3d layout");

struct LegacyMatrix3d
{
    double m[9]; // row after row
};
static_assert(sizeof(LegacyMatrix3d) == 72 && alignof(LegacyMatrix3d) == 8, "LegacyMatrix3d layout");

struct LegacyColor
{
    uint8_t r, g, b;
};
static_assert(sizeof(LegacyColor) == 3 && alignof(LegacyColor) == 1, "LegacyColor layout");

struct LegacyLandmarkObservation
{
    uint64_t viewId;
    int64_t featureId;
    double x;
    double y;
    float scale;
    uint32_t padding;
};
static_assert(sizeof(LegacyLandmarkObservation) == 40 && alignof(LegacyLandmarkObservation) == 8,
              "LegacyLandmarkObservation layout");

using LegacyBuffer::slot;

namespace fb {
enum BundleSlot : uint16_t
{
    Views = 4,
    Intrinsics = 6,
    Poses = 8,
    PosePriors = 10,
    Gcps = 12,
    GcpPriors = 14,
    Landmarks = 16,
    Local = 18
};
} // namespace fb

LegacyVector3d toLegacy(const Eigen::Vector3d &v)
{
    return {v.x(), v.y(), v.z()};
}

Eigen::Vector3d fromLegacy(const LegacyVector3d &v)
{
    return Eigen::Vector3d(v.x, v.y, v.z);
}

LegacyMatrix3d toLegacy(const Eigen::Matrix3d &m)
{
    LegacyMatrix3d out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[3 * r + c] = m(r, c);
    return out;
}

Eigen::Matrix3d fromLegacy(const LegacyMatrix3d &m)
{
    Eigen::Matrix3d out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(r, c) = m.m[3 * r + c];
    return out;
}

uint64_t writeMotion(LegacyBufferBuilder &b, const Pose::Motion &motion)
{
    const uint64_t start = b.startTable();
    b.addStruct(slot(1), toLegacy(motion.center));
    b.addStruct(slot(0), toLegacy(motion.rotation.toRotationMatrix()));
    return b.endTable(start);
}

Pose::Motion readMotion(const LegacyBufferTable &t)
{
    LegacyMatrix3d rotation = toLegacy(Eigen::Matrix3d(Eigen::Matrix3d::Identity()));
    LegacyVector3d velocity{0, 0, 0};
    t.structField(slot(0), rotation);
    t.structField(slot(1), velocity);
    return Pose::Motion(fromLegacy(rotation), fromLegacy(velocity));
}

uint64_t writeIntrinsic(LegacyBufferBuilder &b, const Bundle &bundle, Id id)
{
    const auto prior = bundle.intrinsics_prior.find(id);
    const auto adjusted = bundle.intrinsics.find(id);
    const bool hasPrior = prior != bundle.intrinsics_prior.end();
    const bool hasAdjusted = adjusted != bundle.intrinsics.end();
    const CameraIntrinsicParameters &source = hasPrior ? prior->second : adjusted->second;
    int priorType = 0;
    int adjustedType = 0;
    const uint64_t priorCamera = hasPrior ? writeCameraUnion(b, prior->second.camera, priorType) : 0;
    const uint64_t adjustedCamera = hasAdjusted ? writeCameraUnion(b, adjusted->second.camera, adjustedType) : 0;
    const uint64_t lensModel = b.createFlatbufferString(source.lens_model);
    const uint64_t lensMake = b.createFlatbufferString(source.lens_make);
    const uint64_t cameraModel = b.createFlatbufferString(source.camera_model);
    const uint64_t cameraMake = b.createFlatbufferString(source.camera_make);
    const uint64_t start = b.startTable();
    b.addScalar<double>(slot(5), source.focal_length, 0.0);
    b.addScalar<uint64_t>(slot(0), id, 0);
    b.addOffset(slot(10), adjustedCamera);
    b.addOffset(slot(8), priorCamera);
    b.addStruct(slot(6), LegacySize{source.image_size.width(), source.image_size.height()});
    b.addOffset(slot(4), lensModel);
    b.addOffset(slot(3), lensMake);
    b.addOffset(slot(2), cameraModel);
    b.addOffset(slot(1), cameraMake);
    b.addScalar<uint8_t>(slot(9), static_cast<uint8_t>(adjustedType), 0);
    b.addScalar<uint8_t>(slot(7), static_cast<uint8_t>(priorType), 0);
    return b.endTable(start);
}

uint64_t writePosePrior(LegacyBufferBuilder &b, Id id, const PosePrior &p)
{
    const uint64_t motion = writeMotion(b, p.motion);
    const uint64_t start = b.startTable();
    b.addScalar<double>(slot(12), p.sensor_readout_time, 0.0);
    b.addScalar<double>(slot(11), p.height_above_ground_level, 0.0);
    b.addScalar<double>(slot(10), p.roll_relative, 0.0);
    b.addScalar<double>(slot(9), p.pitch_relative, 0.0);
    b.addScalar<double>(slot(8), p.yaw_relative, 0.0);
    b.addScalar<double>(slot(6), p.angle_precision, 0.0);
    b.addScalar<double>(slot(5), p.roll, 0.0);
    b.addScalar<double>(slot(4), p.pitch, 0.0);
    b.addScalar<double>(slot(3), p.yaw, 0.0);
    b.addOffset(slot(13), motion);
    b.addStruct(slot(7), toLegacy(p.position_offset));
    b.addStruct(slot(2), toLegacy(p.position_precision));
    b.addStruct(slot(1), toLegacy(p.position));
    b.addScalar<int32_t>(slot(0), static_cast<int32_t>(id), 0);
    return b.endTable(start);
}

uint64_t writeGcp(LegacyBufferBuilder &b, Id id, const Bundle::GroundControlPoint &g)
{
    std::vector<uint64_t> observations;
    for (const auto &[viewId, o] : g.observations) {
        const uint64_t start = b.startTable();
        b.addScalar<uint64_t>(slot(0), viewId, 0);
        b.addStruct(slot(1), LegacyPoint2d{o.position.x(), o.position.y()});
        b.addScalar<uint8_t>(slot(3), o.automatic ? 1 : 0, 0);
        b.addScalar<uint8_t>(slot(2), o.enabled ? 1 : 0, 0);
        observations.push_back(b.endTable(start));
    }
    const uint64_t vector = b.createOffsetVector(observations.data(), observations.size());
    const uint64_t start = b.startTable();
    b.addScalar<uint64_t>(slot(0), id, 0);
    b.addOffset(slot(2), vector);
    b.addStruct(slot(1), toLegacy(g.position));
    return b.endTable(start);
}

uint64_t writeGcpPrior(LegacyBufferBuilder &b, Id id, const Bundle::GroundControlPointPrior &g)
{
    const auto *circle = dynamic_cast<const CircleGCPParameters *>(g.parameters.get());
    const double diameter = circle ? circle->diameter : 0.0;
    const uint64_t name = b.createFlatbufferString(g.name);
    const uint64_t start = b.startTable();
    b.addScalar<double>(slot(3), diameter, 0.0);
    b.addScalar<uint64_t>(slot(0), id, 0);
    b.addOffset(slot(2), name);
    b.addStruct(slot(1), toLegacy(g.position));
    b.addScalar<uint8_t>(slot(4), g.control ? 1 : 0, 0);
    return b.endTable(start);
}

uint64_t writeLandmark(LegacyBufferBuilder &b, Id id, const Bundle::Landmark &l)
{
    std::vector<LegacyLandmarkObservation> observations;
    for (const auto &[viewId, o] : l.observations)
        observations.push_back({viewId, static_cast<int64_t>(o.id_feature), o.position.x(), o.position.y(), o.scale,
                                0});
    const uint64_t vector = b.createStructVector(observations.data(), observations.size());
    const uint64_t start = b.startTable();
    b.addScalar<uint64_t>(slot(0), id, 0);
    b.addOffset(slot(3), vector);
    b.addStruct(slot(2), LegacyColor{l.color[0], l.color[1], l.color[2]});
    b.addStruct(slot(1), toLegacy(l.position));
    return b.endTable(start);
}

template <typename Read>
void forEachTable(const LegacyBufferTable &table, uint16_t field, Read read)
{
    const uint64_t count = table.vector(field).size;
    for (uint64_t i = 0; i < count; ++i)
        read(table.tableAt(field, i));
}

Eigen::Vector3d vector3Field(const LegacyBufferTable &t, uint16_t field)
{
    LegacyVector3d v{0, 0, 0};
    t.structField(field, v);
    return fromLegacy(v);
}

void readIntrinsic(Bundle &bundle, const LegacyBufferTable &t)
{
    CameraIntrinsicParameters p;
    p.camera_make = t.string(slot(1));
    p.camera_model = t.string(slot(2));
    p.lens_make = t.string(slot(3));
    p.lens_model = t.string(slot(4));
    p.focal_length = t.scalar<double>(slot(5), 0.0);
    p.digital_zoom_ratio = 0.0;
    LegacySize size{-1, -1};
    t.structField(slot(6), size);
    p.image_size = QSize(size.width, size.height);
    const Id id = t.scalar<uint64_t>(slot(0), 0);
    if (t.fieldPosition(slot(8)) != 0) {
        CameraIntrinsicParameters prior = p;
        prior.camera = readLegacyCamera(t.scalar<uint8_t>(slot(7), 0), t.table(slot(8)));
        bundle.intrinsics_prior[id] = std::move(prior);
    }
    if (t.fieldPosition(slot(10)) != 0) {
        p.camera = readLegacyCamera(t.scalar<uint8_t>(slot(9), 0), t.table(slot(10)));
        bundle.intrinsics[id] = std::move(p);
    }
}

void readPosePrior(Bundle &bundle, const LegacyBufferTable &t)
{
    const Id id = static_cast<Id>(t.scalar<int32_t>(slot(0), 0));
    PosePrior &p = bundle.poses_prior[id];
    p = PosePrior(id);
    p.position = vector3Field(t, slot(1));
    p.position_precision = vector3Field(t, slot(2));
    p.yaw = t.scalar<double>(slot(3), 0.0);
    p.pitch = t.scalar<double>(slot(4), 0.0);
    p.roll = t.scalar<double>(slot(5), 0.0);
    p.angle_precision = t.scalar<double>(slot(6), 0.0);
    p.position_offset = vector3Field(t, slot(7));
    p.yaw_relative = t.scalar<double>(slot(8), 0.0);
    p.pitch_relative = t.scalar<double>(slot(9), 0.0);
    p.roll_relative = t.scalar<double>(slot(10), 0.0);
    p.height_above_ground_level = t.scalar<double>(slot(11), 0.0);
    p.sensor_readout_time = t.scalar<double>(slot(12), 0.0);
    const LegacyBufferTable motion = t.table(slot(13));
    p.motion = motion.isNull() ? Pose::Motion() : readMotion(motion);
}

bool verifyMotion(LegacyBufferVerifier &v, uint64_t t)
{
    return v.verifyField(t, slot(0), 72) && v.verifyField(t, slot(1), 24);
}

bool verifyIntrinsic(LegacyBufferVerifier &v, uint64_t t)
{
    for (int i = 1; i <= 4; ++i)
        if (!v.verifyStringField(t, slot(i)))
            return false;
    return v.verifyField(t, slot(0), 8) && v.verifyField(t, slot(5), 8) && v.verifyField(t, slot(6), 8) &&
           verifyLegacyCameraUnion(v, t, slot(7), slot(8)) && verifyLegacyCameraUnion(v, t, slot(9), slot(10));
}

bool verifyPosePrior(LegacyBufferVerifier &v, uint64_t t)
{
    if (!v.verifyField(t, slot(0), 4))
        return false;
    for (int i : {1, 2, 7})
        if (!v.verifyField(t, slot(i), 24))
            return false;
    for (int i : {3, 4, 5, 6, 8, 9, 10, 11, 12})
        if (!v.verifyField(t, slot(i), 8))
            return false;
    return v.verifyTableField(t, slot(13), verifyMotion);
}

} // namespace

uint64_t writeBundleFlatBuffers(LegacyBufferBuilder &b, const Bundle *bundle)
{
    if (!bundle)
        return 0;
    std::vector<uint64_t> views, intrinsics, poses, priors, gcps, gcpPriors, landmarks;
    for (const auto &[id, view] : bundle->views) {
        const uint64_t path = b.createFlatbufferString(view.image_path);
        const uint64_t start = b.startTable();
        b.addScalar<uint64_t>(slot(3), view.id_intrinsic, 0);
        b.addScalar<uint64_t>(slot(2), view.id_pose, 0);
        b.addScalar<uint64_t>(slot(1), view.id_view, 0);
        b.addOffset(slot(0), path);
        views.push_back(b.endTable(start));
    }
    std::set<Id> intrinsicIds;
    for (const auto &entry : bundle->intrinsics)
        intrinsicIds.insert(entry.first);
    for (const auto &entry : bundle->intrinsics_prior)
        intrinsicIds.insert(entry.first);
    for (const Id id : intrinsicIds)
        intrinsics.push_back(writeIntrinsic(b, *bundle, id));
    for (const auto &[id, pose] : bundle->poses) {
        const uint64_t motion = writeMotion(b, pose.motion());
        const uint64_t start = b.startTable();
        b.addScalar<uint64_t>(slot(0), id, 0);
        b.addOffset(slot(3), motion);
        b.addStruct(slot(2), toLegacy(pose.center()));
        b.addStruct(slot(1), toLegacy(pose.rotation()));
        poses.push_back(b.endTable(start));
    }
    for (const auto &[id, prior] : bundle->poses_prior)
        priors.push_back(writePosePrior(b, id, prior));
    for (const auto &[id, gcp] : bundle->ground_control_points)
        gcps.push_back(writeGcp(b, id, gcp));
    for (const auto &[id, prior] : bundle->ground_control_points_prior)
        gcpPriors.push_back(writeGcpPrior(b, id, prior));
    for (const auto &[id, landmark] : bundle->landmarks)
        landmarks.push_back(writeLandmark(b, id, landmark));

    const uint64_t landmarkVector = b.createOffsetVector(landmarks.data(), landmarks.size());
    const uint64_t gcpPriorVector = b.createOffsetVector(gcpPriors.data(), gcpPriors.size());
    const uint64_t gcpVector = b.createOffsetVector(gcps.data(), gcps.size());
    const uint64_t priorVector = b.createOffsetVector(priors.data(), priors.size());
    const uint64_t poseVector = b.createOffsetVector(poses.data(), poses.size());
    const uint64_t intrinsicVector = b.createOffsetVector(intrinsics.data(), intrinsics.size());
    const uint64_t viewVector = b.createOffsetVector(views.data(), views.size());
    const uint64_t start = b.startTable();
    b.addOffset(fb::Landmarks, landmarkVector);
    b.addOffset(fb::GcpPriors, gcpPriorVector);
    b.addOffset(fb::Gcps, gcpVector);
    b.addOffset(fb::PosePriors, priorVector);
    b.addOffset(fb::Poses, poseVector);
    b.addOffset(fb::Intrinsics, intrinsicVector);
    b.addOffset(fb::Views, viewVector);
    b.addScalar<uint8_t>(fb::Local, bundle->local ? 1 : 0, 0);
    return b.endTable(start);
}

void readBundleFlatBuffers(std::shared_ptr<Bundle> &bundle, const LegacyBufferTable &table)
{
    if (bundle)
        bundle->clear();
    if (table.isNull())
        return;
    if (!bundle)
        bundle = std::make_shared<Bundle>();
    Bundle &b = *bundle;
    b.local = table.scalar<uint8_t>(fb::Local, 0) != 0;
    forEachTable(table, fb::Views, [&](const LegacyBufferTable &t) {
        Bundle::View view;
        view.image_path = t.string(slot(0));
        if (view.image_path.isNull())
            view.image_path = QStringLiteral("");
        view.id_view = t.scalar<uint64_t>(slot(1), 0);
        view.id_pose = t.scalar<uint64_t>(slot(2), 0);
        view.id_intrinsic = t.scalar<uint64_t>(slot(3), 0);
        b.views[view.id_view] = view;
    });
    forEachTable(table, fb::Intrinsics, [&](const LegacyBufferTable &t) { readIntrinsic(b, t); });
    forEachTable(table, fb::Poses, [&](const LegacyBufferTable &t) {
        LegacyMatrix3d rotation = toLegacy(Eigen::Matrix3d(Eigen::Matrix3d::Identity()));
        t.structField(slot(1), rotation);
        Pose pose(fromLegacy(rotation), vector3Field(t, slot(2)));
        const LegacyBufferTable motion = t.table(slot(3));
        if (!motion.isNull())
            pose.motion() = readMotion(motion);
        b.poses[t.scalar<uint64_t>(slot(0), 0)] = pose;
    });
    forEachTable(table, fb::PosePriors, [&](const LegacyBufferTable &t) { readPosePrior(b, t); });
    forEachTable(table, fb::Landmarks, [&](const LegacyBufferTable &t) {
        Bundle::Landmark landmark;
        landmark.position = vector3Field(t, slot(1));
        LegacyColor color{0, 0, 0};
        t.structField(slot(2), color);
        landmark.color = {{color.r, color.g, color.b}};
        const LegacyBufferTable::Vector observations = t.vector(slot(3));
        for (uint64_t i = 0; i < observations.size; ++i) {
            LegacyLandmarkObservation o;
            std::memcpy(&o, observations.data + i * sizeof(o), sizeof(o));
            landmark.observations[o.viewId] = {Eigen::Vector2d(o.x, o.y), static_cast<Id>(o.featureId), o.scale};
        }
        b.landmarks[t.scalar<uint64_t>(slot(0), 0)] = std::move(landmark);
    });
    forEachTable(table, fb::Gcps, [&](const LegacyBufferTable &t) {
        Bundle::GroundControlPoint gcp;
        gcp.position = vector3Field(t, slot(1));
        forEachTable(t, slot(2), [&](const LegacyBufferTable &o) {
            LegacyPoint2d position{0, 0};
            o.structField(slot(1), position);
            Bundle::GroundControlPoint::Observation &observation = gcp.observations[o.scalar<uint64_t>(slot(0), 0)];
            observation.position = Eigen::Vector2d(position.x, position.y);
            observation.enabled = o.scalar<uint8_t>(slot(2), 0) != 0;
            observation.automatic = o.scalar<uint8_t>(slot(3), 0) != 0;
        });
        b.ground_control_points[t.scalar<uint64_t>(slot(0), 0)] = std::move(gcp);
    });
    forEachTable(table, fb::GcpPriors, [&](const LegacyBufferTable &t) {
        Bundle::GroundControlPointPrior prior;
        prior.position = vector3Field(t, slot(1));
        prior.name = t.string(slot(2));
        prior.parameters = std::make_unique<CircleGCPParameters>(t.scalar<double>(slot(3), 0.0));
        prior.control = t.scalar<uint8_t>(slot(4), 0) != 0;
        b.ground_control_points_prior[t.scalar<uint64_t>(slot(0), 0)] = std::move(prior);
    });
}

bool verifyLegacyBundle(LegacyBufferVerifier &v, uint64_t table)
{
    const auto views = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyStringField(t, slot(0)) && v.verifyField(t, slot(1), 8) && v.verifyField(t, slot(2), 8) &&
               v.verifyField(t, slot(3), 8);
    };
    const auto poses = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyField(t, slot(0), 8) && v.verifyField(t, slot(1), 72) && v.verifyField(t, slot(2), 24) &&
               v.verifyTableField(t, slot(3), verifyMotion);
    };
    const auto observation = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyField(t, slot(0), 8) && v.verifyField(t, slot(1), 16) && v.verifyField(t, slot(2), 1) &&
               v.verifyField(t, slot(3), 1);
    };
    const auto gcps = [&observation](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyField(t, slot(0), 8) && v.verifyField(t, slot(1), 24) &&
               v.verifyTableVectorField(t, slot(2), observation);
    };
    const auto gcpPriors = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyField(t, slot(0), 8) && v.verifyField(t, slot(1), 24) && v.verifyStringField(t, slot(2)) &&
               v.verifyField(t, slot(3), 8) && v.verifyField(t, slot(4), 1);
    };
    const auto landmarks = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyField(t, slot(0), 8) && v.verifyField(t, slot(1), 24) && v.verifyField(t, slot(2), 3) &&
               v.verifyVectorField(t, slot(3), sizeof(LegacyLandmarkObservation));
    };
    return v.verifyTableVectorField(table, fb::Views, views) &&
           v.verifyTableVectorField(table, fb::Intrinsics, verifyIntrinsic) &&
           v.verifyTableVectorField(table, fb::Poses, poses) &&
           v.verifyTableVectorField(table, fb::PosePriors, verifyPosePrior) &&
           v.verifyTableVectorField(table, fb::Gcps, gcps) &&
           v.verifyTableVectorField(table, fb::GcpPriors, gcpPriors) &&
           v.verifyTableVectorField(table, fb::Landmarks, landmarks) && v.verifyField(table, fb::Local, 1);
}
