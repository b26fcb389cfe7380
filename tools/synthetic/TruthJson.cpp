#include "tools/synthetic/TruthJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <stdexcept>

namespace synthetic {

namespace {

QJsonArray array(const double *values, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(values[i]);
    return a;
}

QJsonArray vector3(const Eigen::Vector3d &v)
{
    return array(v.data(), 3);
}

QJsonArray rowMajor(const Eigen::Matrix3d &m)
{
    QJsonArray a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a.append(m(r, c));
    return a;
}

[[noreturn]] void malformed(const QString &what)
{
    throw std::runtime_error("malformed truth file: " + what.toStdString());
}

double number(const QJsonValue &value, const QString &what)
{
    if (!value.isDouble())
        malformed(what);
    return value.toDouble();
}

Eigen::Vector3d readVector3(const QJsonValue &value, const QString &what)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 3)
        malformed(what);
    return {number(a[0], what), number(a[1], what), number(a[2], what)};
}

Eigen::Matrix3d readRotation(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 9)
        malformed(QStringLiteral("rotation"));
    Eigen::Matrix3d m;
    for (int i = 0; i < 9; ++i)
        m(i / 3, i % 3) = number(a[i], QStringLiteral("rotation"));
    return m;
}

QJsonObject conventions()
{
    QJsonObject c;
    c[QStringLiteral("world")] =
        QStringLiteral("local metres, x east, y north, z up; CRS coordinates are crs.origin + world");
    c[QStringLiteral("rotation")] =
        QStringLiteral("world-to-camera rotation R, row-major; camera x right, y down, z forward");
    c[QStringLiteral("centre")] = QStringLiteral("camera centre C in world coordinates at shutter time 0");
    c[QStringLiteral("motion")] = QStringLiteral(
        "at shutter time t a world point X is at R * Rot(t * motion_rotation) * (X - C - t * motion_centre) in "
        "camera coordinates; motion_rotation is an angle-axis vector in radians; t = ((y + 0.5) / height) * 2 - 1 "
        "for a rolling shutter (-1 top edge, +1 bottom edge), 0 for a global shutter");
    c[QStringLiteral("pixel")] = QStringLiteral("x right, y down, centre of the top-left pixel at (0, 0)");
    c[QStringLiteral("angles")] = QStringLiteral(
        "degrees; yaw clockwise from north, pitch -90 looking straight down, roll about the viewing direction");
    c[QStringLiteral("depth")] = QStringLiteral(
        "PFM, camera z of the surface seen through the pixel centre (spherical: distance along the ray), 0 where "
        "there is none");
    c[QStringLiteral("cameras")] = QStringLiteral(
        "type codes 1 pinhole (f, cx, cy), 2 radial K1 (+k1), 3 radial K3 (+k1, k2, k3), 4 Brown T2 (+k1, k2, k3, "
        "t1, t2 as OpenCV's p1, p2), 5 fisheye (+k1..k4, equidistant), 7 spherical (equirectangular, no "
        "parameters)");
    return c;
}

} // namespace

QJsonObject truthToJson(const SceneTruth &truth, const TruthFiles &files)
{
    QJsonObject root;
    root[QStringLiteral("format")] = QStringLiteral("korvenda-synthetic-truth");
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("conventions")] = conventions();
    root[QStringLiteral("preset")] = files.preset;
    root[QStringLiteral("seed")] = static_cast<double>(files.seed);
    QJsonObject crs;
    crs[QStringLiteral("epsg")] = truth.epsg;
    crs[QStringLiteral("origin")] = vector3(truth.origin);
    root[QStringLiteral("crs")] = crs;

    QJsonArray cameras;
    for (std::size_t i = 0; i < truth.cameras.size(); ++i) {
        const Intrinsics &c = truth.cameras[i];
        QJsonObject o;
        o[QStringLiteral("id")] = static_cast<int>(i);
        o[QStringLiteral("type")] = static_cast<int>(c.type);
        o[QStringLiteral("model")] = QString::fromStdString(typeName(c.type));
        o[QStringLiteral("width")] = c.width;
        o[QStringLiteral("height")] = c.height;
        o[QStringLiteral("parameters")] = array(c.parameters.data(), static_cast<int>(c.parameters.size()));
        o[QStringLiteral("shutter")] = c.rollingShutter ? QStringLiteral("rolling") : QStringLiteral("global");
        o[QStringLiteral("readout_time")] = c.readoutTime;
        cameras.append(o);
    }
    root[QStringLiteral("cameras")] = cameras;

    QJsonArray views;
    for (std::size_t i = 0; i < truth.views.size(); ++i) {
        const ViewTruth &v = truth.views[i];
        QJsonObject o;
        o[QStringLiteral("id")] = static_cast<int>(i);
        o[QStringLiteral("name")] = QString::fromStdString(v.name);
        o[QStringLiteral("image")] = files.imageFolder + QLatin1Char('/') + QString::fromStdString(v.name);
        const auto depth = files.depthMaps.find(static_cast<int>(i));
        o[QStringLiteral("depth")] = depth == files.depthMaps.end() ? QJsonValue() : QJsonValue(depth->second);
        o[QStringLiteral("camera")] = v.camera;
        o[QStringLiteral("rotation")] = rowMajor(v.pose.rotation);
        o[QStringLiteral("centre")] = vector3(v.pose.centre);
        o[QStringLiteral("motion_rotation")] = vector3(v.pose.motionRotation);
        o[QStringLiteral("motion_centre")] = vector3(v.pose.motionCentre);
        o[QStringLiteral("time")] = v.time;
        o[QStringLiteral("capture_time")] =
            files.start.addMSecs(qRound64(v.time * 1000.0)).toString(Qt::ISODateWithMs);
        const Telemetry &t = v.telemetry;
        QJsonObject telemetry;
        telemetry[QStringLiteral("position")] = vector3(t.position);
        telemetry[QStringLiteral("latitude")] = t.latitude;
        telemetry[QStringLiteral("longitude")] = t.longitude;
        telemetry[QStringLiteral("altitude")] = t.altitude;
        telemetry[QStringLiteral("relative_altitude")] = t.relativeAltitude;
        telemetry[QStringLiteral("yaw")] = t.yaw;
        telemetry[QStringLiteral("pitch")] = t.pitch;
        telemetry[QStringLiteral("roll")] = t.roll;
        telemetry[QStringLiteral("horizontal_sigma")] = t.horizontalSigma;
        telemetry[QStringLiteral("vertical_sigma")] = t.verticalSigma;
        telemetry[QStringLiteral("angle_sigma")] = t.angleSigma;
        telemetry[QStringLiteral("rtk")] = t.rtk;
        o[QStringLiteral("telemetry")] = telemetry;
        views.append(o);
    }
    root[QStringLiteral("views")] = views;

    QJsonArray points;
    for (const SurfacePoint &p : truth.points) {
        QJsonObject o;
        o[QStringLiteral("position")] = vector3(p.position);
        o[QStringLiteral("colour")] = QJsonArray{p.colour[0], p.colour[1], p.colour[2]};
        QJsonArray observations;
        for (const Observation &obs : p.observations)
            observations.append(QJsonArray{obs.view, obs.pixel.x(), obs.pixel.y()});
        o[QStringLiteral("observations")] = observations;
        points.append(o);
    }
    root[QStringLiteral("points")] = points;

    QJsonArray targets;
    for (const TargetTruth &t : truth.targets) {
        QJsonObject o;
        o[QStringLiteral("name")] = QString::fromStdString(t.name);
        o[QStringLiteral("kind")] = QString::fromStdString(t.kind);
        o[QStringLiteral("tag_id")] = t.tagId;
        o[QStringLiteral("size")] = t.size;
        o[QStringLiteral("rotation")] = t.rotation;
        o[QStringLiteral("centre")] = vector3(t.centre);
        QJsonArray seen;
        for (const TargetView &view : t.views)
            seen.append(QJsonArray{view.view, view.pixel.x(), view.pixel.y(), view.visible});
        o[QStringLiteral("views")] = seen;
        targets.append(o);
    }
    root[QStringLiteral("targets")] = targets;

    QJsonArray volumes;
    for (const VolumeTruth &v : truth.volumes) {
        QJsonObject o;
        o[QStringLiteral("name")] = QString::fromStdString(v.name);
        o[QStringLiteral("volume")] = v.volume;
        o[QStringLiteral("base_height")] = v.baseHeight;
        o[QStringLiteral("centre")] = QJsonArray{v.centre.x(), v.centre.y()};
        volumes.append(o);
    }
    root[QStringLiteral("volumes")] = volumes;
    return root;
}

bool writeTruth(const QString &path, const SceneTruth &truth, const TruthFiles &files)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QJsonDocument(truthToJson(truth, files)).toJson(QJsonDocument::Indented);
    return file.write(text) == text.size() && file.commit();
}

SceneTruth readTruth(const QString &path, TruthFiles *files)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the truth file " + path.toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || root[QStringLiteral("format")] != "korvenda-synthetic-truth")
        malformed(path);
    SceneTruth truth;
    const QJsonObject crs = root[QStringLiteral("crs")].toObject();
    truth.epsg = crs[QStringLiteral("epsg")].toInt();
    truth.origin = readVector3(crs[QStringLiteral("origin")], QStringLiteral("origin"));
    for (const QJsonValue &value : root[QStringLiteral("cameras")].toArray()) {
        const QJsonObject o = value.toObject();
        Intrinsics c;
        c.type = static_cast<CameraType>(o[QStringLiteral("type")].toInt());
        c.width = o[QStringLiteral("width")].toInt();
        c.height = o[QStringLiteral("height")].toInt();
        c.parameters.clear();
        for (const QJsonValue &p : o[QStringLiteral("parameters")].toArray())
            c.parameters.push_back(number(p, QStringLiteral("parameters")));
        if (parameterCount(c.type) != static_cast<int>(c.parameters.size()) || c.width <= 0 || c.height <= 0)
            malformed(QStringLiteral("camera"));
        c.rollingShutter = o[QStringLiteral("shutter")] == "rolling";
        c.readoutTime = o[QStringLiteral("readout_time")].toDouble();
        truth.cameras.push_back(c);
    }
    for (const QJsonValue &value : root[QStringLiteral("views")].toArray()) {
        const QJsonObject o = value.toObject();
        ViewTruth v;
        v.name = o[QStringLiteral("name")].toString().toStdString();
        v.camera = o[QStringLiteral("camera")].toInt(-1);
        if (v.camera < 0 || v.camera >= static_cast<int>(truth.cameras.size()))
            malformed(QStringLiteral("view camera"));
        v.pose.rotation = readRotation(o[QStringLiteral("rotation")]);
        v.pose.centre = readVector3(o[QStringLiteral("centre")], QStringLiteral("centre"));
        v.pose.motionRotation = readVector3(o[QStringLiteral("motion_rotation")], QStringLiteral("motion_rotation"));
        v.pose.motionCentre = readVector3(o[QStringLiteral("motion_centre")], QStringLiteral("motion_centre"));
        v.time = o[QStringLiteral("time")].toDouble();
        const QJsonObject t = o[QStringLiteral("telemetry")].toObject();
        v.telemetry.position = readVector3(t[QStringLiteral("position")], QStringLiteral("telemetry position"));
        v.telemetry.latitude = t[QStringLiteral("latitude")].toDouble();
        v.telemetry.longitude = t[QStringLiteral("longitude")].toDouble();
        v.telemetry.altitude = t[QStringLiteral("altitude")].toDouble();
        v.telemetry.relativeAltitude = t[QStringLiteral("relative_altitude")].toDouble();
        v.telemetry.yaw = t[QStringLiteral("yaw")].toDouble();
        v.telemetry.pitch = t[QStringLiteral("pitch")].toDouble();
        v.telemetry.roll = t[QStringLiteral("roll")].toDouble();
        v.telemetry.horizontalSigma = t[QStringLiteral("horizontal_sigma")].toDouble();
        v.telemetry.verticalSigma = t[QStringLiteral("vertical_sigma")].toDouble();
        v.telemetry.angleSigma = t[QStringLiteral("angle_sigma")].toDouble();
        v.telemetry.rtk = t[QStringLiteral("rtk")].toBool();
        if (files && o[QStringLiteral("depth")].isString())
            files->depthMaps[static_cast<int>(truth.views.size())] = o[QStringLiteral("depth")].toString();
        truth.views.push_back(v);
    }
    const int viewCount = static_cast<int>(truth.views.size());
    for (const QJsonValue &value : root[QStringLiteral("points")].toArray()) {
        const QJsonObject o = value.toObject();
        SurfacePoint p;
        p.position = readVector3(o[QStringLiteral("position")], QStringLiteral("point"));
        const QJsonArray colour = o[QStringLiteral("colour")].toArray();
        for (int c = 0; c < 3 && c < colour.size(); ++c)
            p.colour[c] = static_cast<std::uint8_t>(colour[c].toInt());
        for (const QJsonValue &obs : o[QStringLiteral("observations")].toArray()) {
            const QJsonArray a = obs.toArray();
            if (a.size() != 3 || a[0].toInt(-1) < 0 || a[0].toInt() >= viewCount)
                malformed(QStringLiteral("observation"));
            p.observations.push_back({a[0].toInt(), {number(a[1], "x"), number(a[2], "y")}});
        }
        truth.points.push_back(p);
    }
    for (const QJsonValue &value : root[QStringLiteral("targets")].toArray()) {
        const QJsonObject o = value.toObject();
        TargetTruth t;
        t.name = o[QStringLiteral("name")].toString().toStdString();
        t.kind = o[QStringLiteral("kind")].toString().toStdString();
        t.tagId = o[QStringLiteral("tag_id")].toInt(-1);
        t.size = o[QStringLiteral("size")].toDouble();
        t.rotation = o[QStringLiteral("rotation")].toDouble();
        t.centre = readVector3(o[QStringLiteral("centre")], QStringLiteral("target centre"));
        for (const QJsonValue &seen : o[QStringLiteral("views")].toArray()) {
            const QJsonArray a = seen.toArray();
            if (a.size() != 4 || a[0].toInt(-1) < 0 || a[0].toInt() >= viewCount)
                malformed(QStringLiteral("target view"));
            t.views.push_back({a[0].toInt(), {number(a[1], "x"), number(a[2], "y")}, a[3].toBool()});
        }
        truth.targets.push_back(t);
    }
    for (const QJsonValue &value : root[QStringLiteral("volumes")].toArray()) {
        const QJsonObject o = value.toObject();
        const QJsonArray centre = o[QStringLiteral("centre")].toArray();
        truth.volumes.push_back({o[QStringLiteral("name")].toString().toStdString(),
                                 o[QStringLiteral("volume")].toDouble(), o[QStringLiteral("base_height")].toDouble(),
                                 Eigen::Vector2d(centre.at(0).toDouble(), centre.at(1).toDouble())});
    }
    if (files) {
        files->preset = root[QStringLiteral("preset")].toString();
        files->seed = static_cast<quint64>(root[QStringLiteral("seed")].toDouble());
    }
    return truth;
}

} // namespace synthetic
