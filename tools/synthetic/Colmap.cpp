#include "tools/synthetic/Colmap.h"

#include <QDir>
#include <QSaveFile>
#include <QTextStream>

#include <Eigen/Geometry>

#include <stdexcept>
#include <vector>

namespace synthetic {

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

QString cameraLine(int id, const Intrinsics &c)
{
    const auto p = [&](std::size_t i) { return i < c.parameters.size() ? c.parameters[i] : 0.0; };
    const double f = p(0);
    const double cx = p(1) + 0.5;
    const double cy = p(2) + 0.5;
    QStringList fields{QString::number(id)};
    std::vector<double> values;
    switch (c.type) {
    case CameraType::Pinhole:
        fields << QStringLiteral("SIMPLE_PINHOLE");
        values = {f, cx, cy};
        break;
    case CameraType::RadialK1:
        fields << QStringLiteral("SIMPLE_RADIAL");
        values = {f, cx, cy, p(3)};
        break;
    case CameraType::RadialK3:
    case CameraType::BrownT2:
        // fx fy cx cy k1 k2 p1 p2 k3 k4 k5 k6
        fields << QStringLiteral("FULL_OPENCV");
        values = {f, f, cx, cy, p(3), p(4), p(6), p(7), p(5), 0.0, 0.0, 0.0};
        break;
    case CameraType::Fisheye:
        fields << QStringLiteral("OPENCV_FISHEYE");
        values = {f, f, cx, cy, p(3), p(4), p(5), p(6)};
        break;
    case CameraType::Spherical:
        throw std::runtime_error("colmap has no spherical camera");
    }
    fields << QString::number(c.width) << QString::number(c.height);
    for (const double v : values)
        fields << number(v);
    return fields.join(QLatin1Char(' '));
}

void writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

void writeColmapModel(const SceneTruth &truth, const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    QString cameras = QStringLiteral("# Camera list with one line of data per camera:\n"
                                     "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n");
    for (std::size_t i = 0; i < truth.cameras.size(); ++i) {
        if (truth.cameras[i].rollingShutter)
            throw std::runtime_error("colmap has no rolling shutter");
        cameras += cameraLine(static_cast<int>(i) + 1, truth.cameras[i]) + QLatin1Char('\n');
    }

    // Per view, its observations as (x, y, point id), in point order.
    struct Entry
    {
        double x, y;
        std::size_t point;
    };
    std::vector<std::vector<Entry>> perView(truth.views.size());
    std::vector<std::vector<std::pair<int, std::size_t>>> tracks(truth.points.size());
    for (std::size_t p = 0; p < truth.points.size(); ++p)
        for (const Observation &o : truth.points[p].observations) {
            tracks[p].emplace_back(o.view, perView[o.view].size());
            perView[o.view].push_back({o.pixel.x() + 0.5, o.pixel.y() + 0.5, p});
        }

    QString images = QStringLiteral("# Image list with two lines of data per image:\n"
                                    "#   IMAGE_ID, QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME\n"
                                    "#   POINTS2D[] as (X, Y, POINT3D_ID)\n");
    for (std::size_t v = 0; v < truth.views.size(); ++v) {
        const Pose &pose = truth.views[v].pose;
        const Eigen::Quaterniond q(pose.rotation);
        const Eigen::Vector3d t = -(pose.rotation * pose.centre);
        QStringList head{QString::number(v + 1), number(q.w()), number(q.x()), number(q.y()), number(q.z()),
                         number(t.x()), number(t.y()), number(t.z()), QString::number(truth.views[v].camera + 1),
                         QStringLiteral("images/") + QString::fromStdString(truth.views[v].name)};
        images += head.join(QLatin1Char(' ')) + QLatin1Char('\n');
        QStringList points;
        for (const Entry &e : perView[v])
            points << number(e.x) << number(e.y) << QString::number(e.point + 1);
        images += points.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }

    QString points = QStringLiteral("# 3D point list with one line of data per point:\n"
                                    "#   POINT3D_ID, X, Y, Z, R, G, B, ERROR, TRACK[] as (IMAGE_ID, POINT2D_IDX)\n");
    for (std::size_t p = 0; p < truth.points.size(); ++p) {
        const SurfacePoint &point = truth.points[p];
        if (tracks[p].empty())
            continue;
        QStringList fields{QString::number(p + 1), number(point.position.x()), number(point.position.y()),
                           number(point.position.z()), QString::number(point.colour[0]),
                           QString::number(point.colour[1]), QString::number(point.colour[2]), QStringLiteral("0")};
        for (const auto &entry : tracks[p])
            fields << QString::number(entry.first + 1) << QString::number(entry.second);
        points += fields.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    writeText(QDir(folder).filePath(QStringLiteral("cameras.txt")), cameras);
    writeText(QDir(folder).filePath(QStringLiteral("images.txt")), images);
    writeText(QDir(folder).filePath(QStringLiteral("points3D.txt")), points);
}

} // namespace synthetic
