#include "camera/LegacyOldBundle.h"

#include "camera/Bundle.h"
#include "camera/LegacyCamera.h"
#include "camera/PinholeBrownT2.h"
#include "crs/LegacyCoordinateSystemRecord.h"
#include "io/base/LegacyBufferSlot.h"
#include "io/base/LegacyBufferVerifier.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

namespace {

using Id = Bundle::Id;

using LegacyBuffer::slot;

struct LegacyOldObservation
{
    int32_t viewId;
    float x;
    float y;
};
static_assert(sizeof(LegacyOldObservation) == 12 && alignof(LegacyOldObservation) == 4, "observation layout");

struct LegacyOldPosePrior
{
    int32_t poseId;
    uint32_t padding;
    double position[3];
    double precision[3];
    double yaw;
    double pitch;
    double roll;
    double anglePrecision;
};
static_assert(sizeof(LegacyOldPosePrior) == kLegacyOldPosePriorSize, "telemetry record layout");

struct LegacyFloat2
{
    float x;
    float y;
};

struct LegacyColorBytes
{
    uint8_t r, g, b;
};

// Reads a matrix of rows x columns (column after column) into values;
// false when the shape does not fit or the elements are too few.
template <typename T>
bool readMatrix(const LegacyBufferTable &table, double *values, int rows, int columns)
{
    if (table.isNull())
        return false;
    const int32_t storedRows = table.scalar<int32_t>(slot(0), 0);
    const int32_t storedColumns = table.scalar<int32_t>(slot(1), 0);
    const LegacyBufferTable::Vector elements = table.vector(slot(2));
    if (storedRows != rows || storedColumns != columns ||
        elements.size < uint64_t(rows) * uint64_t(columns))
        return false;
    for (int i = 0; i < rows * columns; ++i) {
        T value;
        std::memcpy(&value, elements.data + std::size_t(i) * sizeof(T), sizeof(T));
        values[i] = double(value);
    }
    return true;
}

Eigen::Vector3d vectorOf(const LegacyBufferTable &table)
{
    double v[3] = {0, 0, 0};
    readLegacyMatrix(table, v, 3);
    return Eigen::Vector3d(v[0], v[1], v[2]);
}

template <typename Read>
void forEachTable(const LegacyBufferTable &table, uint16_t field, Read read)
{
    const uint64_t count = table.vector(field).size;
    for (uint64_t i = 0; i < count; ++i)
        read(i, table.tableAt(field, i));
}

// The legacy coordinate-system reader: the stored record, else a text
// "EPSG:code" or "SR-ORG:code" looked up in the registry.
bool defaultCoordinateSystemTest(const LegacyBufferTable &table, const QString &text)
{
    if (!table.isNull()) {
        const std::shared_ptr<crs::UserCoordinateSystem> system = crs::readUserCoordinateSystem(table);
        return system && system->crs;
    }
    static const QRegularExpression authorityCode(QStringLiteral("^(EPSG|SR-ORG):(\\d+)$"));
    const QRegularExpressionMatch match = authorityCode.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    int code = match.captured(2).toInt(&ok);
    if (!ok)
        return false;
    if (match.captured(1) == QLatin1String("SR-ORG")) {
        if (code != 7096)
            return false;
        code = 3787; // the one SR-ORG system of old projects, by its EPSG code
    }
    return crs::findProjectedCoordinateSystem(code) || crs::copyGeographicCoordinateSystem(code);
}

void readImages(Bundle &b, const LegacyBufferTable &oldBundle)
{
    forEachTable(oldBundle, slot(0), [&](uint64_t, const LegacyBufferTable &t) {
        const Id id = static_cast<Id>(static_cast<int64_t>(t.scalar<int32_t>(slot(0), 0)));
        QString path = t.string(slot(14));
        b.views[id] = {path.isNull() ? QStringLiteral("") : path, id, id, id};

        const double fx = t.scalar<double>(slot(1), 0.0);
        const double fy = t.scalar<double>(slot(2), 0.0);
        LegacySize size{-1, -1};
        t.structField(slot(13), size);
        const bool adjusted = fx > 0.0 && fy > 0.0;
        if (adjusted) {
            Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
            double r[9];
            if (readMatrix<double>(t.table(slot(11)), r, 3, 3))
                R = Eigen::Map<const Eigen::Matrix3d>(r); // column after column
            b.poses[id] = Pose::fromRotationTranslation(R, vectorOf(t.table(slot(12))));
        }
        CameraIntrinsicParameters prior;
        prior.image_size = QSize(size.width, size.height);
        prior.camera = std::make_shared<PinholeBrownT2>(size.width, size.height,
            double(std::max(size.width, size.height)), size.width * 0.5 - 0.5, size.height * 0.5 - 0.5);
        b.intrinsics_prior[id] = std::move(prior);
        if (adjusted) {
            CameraIntrinsicParameters p;
            p.camera = std::make_shared<PinholeBrownT2>(
                size.width, size.height, nullptr, (fx + fy) / 2.0, t.scalar<double>(slot(3), 0.0),
                t.scalar<double>(slot(4), 0.0), t.scalar<double>(slot(6), 0.0), t.scalar<double>(slot(7), 0.0),
                t.scalar<double>(slot(8), 0.0), t.scalar<double>(slot(9), 0.0), t.scalar<double>(slot(10), 0.0));
            b.intrinsics[id] = std::move(p);
        }
    });
}

void readLandmarks(Bundle &b, const LegacyBufferTable &oldBundle)
{
    forEachTable(oldBundle, slot(1), [&](uint64_t i, const LegacyBufferTable &t) {
        Bundle::Landmark &landmark = b.landmarks[i];
        LegacyColorBytes color{0, 0, 0};
        t.structField(slot(0), color);
        landmark.color = {{color.r, color.g, color.b}};
        landmark.position = vectorOf(t.table(slot(1)));
        const LegacyBufferTable::Vector observations = t.vector(slot(2));
        for (uint64_t k = 0; k < observations.size; ++k) {
            LegacyOldObservation o;
            std::memcpy(&o, observations.data + k * sizeof(o), sizeof(o));
            landmark.observations[static_cast<Id>(static_cast<int64_t>(o.viewId))] = {
                Eigen::Vector2d(o.x, o.y), std::numeric_limits<Id>::max(), 1.0f};
        }
    });
}

void readTelemetry(Bundle &b, const LegacyBufferTable::Vector &telemetry)
{
    for (uint64_t i = 0; telemetry.data && i < telemetry.size; ++i) {
        LegacyOldPosePrior record;
        std::memcpy(&record, telemetry.data + i * sizeof(record), sizeof(record));
        const Id id = static_cast<Id>(static_cast<int64_t>(record.poseId));
        PosePrior prior(id);
        prior.position = Eigen::Vector3d(record.position[0], record.position[1], record.position[2]);
        prior.position_precision = Eigen::Vector3d(record.precision[0], record.precision[1], record.precision[2]);
        prior.yaw = record.yaw;
        prior.pitch = record.pitch;
        prior.roll = record.roll;
        prior.angle_precision = record.anglePrecision;
        prior.pitch_relative = -90.0;
        b.poses_prior[id] = prior;
    }
}

void readGroundControl(Bundle &b, const LegacyBufferTable &gc, const LegacyCoordinateSystemTest &coordinateSystem)
{
    const LegacyBufferTable telemetryOffset = gc.table(slot(12));
    if (!telemetryOffset.isNull()) {
        const Eigen::Vector3d offset = vectorOf(telemetryOffset);
        for (auto &entry : b.poses_prior)
            entry.second.position += offset;
    }
    const Eigen::Vector3d pointOffset = vectorOf(gc.table(slot(8)));
    const double diameter = gc.scalar<uint8_t>(slot(1), 0) != 0 ? gc.scalar<double>(slot(0), 0.0) : 0.0;
    std::map<QString, Id> ids;
    forEachTable(gc, slot(6), [&](uint64_t j, const LegacyBufferTable &t) {
        Bundle::GroundControlPointPrior &prior = b.ground_control_points_prior[j];
        prior.position = vectorOf(t.table(slot(2))) + pointOffset;
        prior.name = t.string(slot(0));
        prior.control = t.scalar<uint8_t>(slot(1), 0) != 0;
        prior.parameters = std::make_unique<CircleGCPParameters>(diameter);
        ids[prior.name] = j;
    });
    // Names no point carries are skipped rather than taken for point 0.
    const auto idOf = [&ids](const QString &name, Id &id) {
        const auto it = ids.find(name);
        if (it == ids.end())
            return false;
        id = it->second;
        return true;
    };
    forEachTable(gc, slot(9), [&](uint64_t, const LegacyBufferTable &t) {
        Id id = 0;
        if (!idOf(t.string(slot(0)), id))
            return;
        double correction[3] = {0, 0, 0};
        readMatrix<float>(t.table(slot(1)), correction, 3, 1);
        b.ground_control_points[id].position = b.ground_control_points_prior[id].position -
                                               Eigen::Vector3d(correction[0], correction[1], correction[2]);
    });
    forEachTable(gc, slot(7), [&](uint64_t, const LegacyBufferTable &t) {
        Id id = 0;
        if (!idOf(t.string(slot(0)), id))
            return;
        LegacyFloat2 pixel{0, 0};
        t.structField(slot(2), pixel);
        const Id view = static_cast<Id>(static_cast<int64_t>(t.scalar<int32_t>(slot(1), 0)));
        Bundle::GroundControlPoint::Observation &o = b.ground_control_points[id].observations[view];
        o.position = Eigen::Vector2d(pixel.x, pixel.y);
        o.enabled = t.scalar<uint8_t>(slot(3), 0) != 0;
        o.automatic = false;
    });
    const LegacyCoordinateSystemTest &test = coordinateSystem ? coordinateSystem : defaultCoordinateSystemTest;
    b.local = test(gc.table(slot(13)), gc.string(slot(11)));
}

bool verifyMatrixField(LegacyBufferVerifier &v, uint64_t t, uint16_t field, uint64_t elementSize)
{
    return v.verifyTableField(t, field, [elementSize](LegacyBufferVerifier &v, uint64_t m) {
        return v.verifyField(m, slot(0), 4) && v.verifyField(m, slot(1), 4) &&
               v.verifyVectorField(m, slot(2), elementSize);
    });
}

} // namespace

bool readLegacyMatrix(const LegacyBufferTable &table, double *values, int count)
{
    if (table.isNull())
        return false;
    const int32_t rows = table.scalar<int32_t>(slot(0), 0);
    const int32_t columns = table.scalar<int32_t>(slot(1), 0);
    if (rows < 1 || rows > count || columns < 1)
        return false;
    // The shape is checked against the stored elements before anything is read.
    const LegacyBufferTable::Vector elements = table.vector(slot(2));
    const uint64_t size = uint64_t(rows) * uint64_t(columns);
    if (elements.size < size)
        return false;
    const std::size_t lastColumn = std::size_t(size - uint64_t(rows)) * sizeof(double);
    std::memcpy(values, elements.data + lastColumn, std::size_t(rows) * sizeof(double));
    return true;
}

void readOldBundleFlatBuffers(std::shared_ptr<Bundle> &bundle, const LegacyBufferTable &oldBundle,
                              const LegacyBufferTable::Vector &telemetry, const LegacyBufferTable &groundControl,
                              const LegacyCoordinateSystemTest &coordinateSystem)
{
    if (bundle)
        bundle->clear();
    if (oldBundle.isNull())
        return;
    if (!bundle)
        bundle = std::make_shared<Bundle>();
    Bundle &b = *bundle;
    readImages(b, oldBundle);
    b.mergeDuplicateIntrinsics();
    for (auto *map : {&b.intrinsics, &b.intrinsics_prior})
        for (auto &entry : *map)
            if (entry.second.camera)
                entry.second.camera->updateIntrinsic();
    readLandmarks(b, oldBundle);
    readTelemetry(b, telemetry);
    if (!groundControl.isNull())
        readGroundControl(b, groundControl, coordinateSystem);
}

bool verifyLegacyOldBundle(LegacyBufferVerifier &v, uint64_t table)
{
    const auto image = [](LegacyBufferVerifier &v, uint64_t t) {
        if (!v.verifyField(t, slot(0), 4))
            return false;
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 10})
            if (!v.verifyField(t, slot(i), 8))
                return false;
        return verifyMatrixField(v, t, slot(11), 8) && verifyMatrixField(v, t, slot(12), 8) &&
               v.verifyField(t, slot(13), 8) && v.verifyStringField(t, slot(14));
    };
    const auto landmark = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyField(t, slot(0), 3) && verifyMatrixField(v, t, slot(1), 8) &&
               v.verifyVectorField(t, slot(2), sizeof(LegacyOldObservation));
    };
    return v.verifyTableVectorField(table, slot(0), image) && v.verifyTableVectorField(table, slot(1), landmark);
}

bool verifyLegacyOldGroundControl(LegacyBufferVerifier &v, uint64_t table)
{
    const auto point = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyStringField(t, slot(0)) && v.verifyField(t, slot(1), 1) && verifyMatrixField(v, t, slot(2), 8);
    };
    const auto observation = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyStringField(t, slot(0)) && v.verifyField(t, slot(1), 4) && v.verifyField(t, slot(2), 8) &&
               v.verifyField(t, slot(3), 1);
    };
    const auto correction = [](LegacyBufferVerifier &v, uint64_t t) {
        return v.verifyStringField(t, slot(0)) && verifyMatrixField(v, t, slot(1), 4);
    };
    return v.verifyField(table, slot(0), 8) && v.verifyField(table, slot(1), 1) &&
           v.verifyTableVectorField(table, slot(6), point) && v.verifyTableVectorField(table, slot(7), observation) &&
           verifyMatrixField(v, table, slot(8), 8) && v.verifyTableVectorField(table, slot(9), correction) &&
           v.verifyStringField(table, slot(11)) && verifyMatrixField(v, table, slot(12), 8) &&
           v.verifyTableField(table, slot(13), [](LegacyBufferVerifier &, uint64_t) { return true; });
}
