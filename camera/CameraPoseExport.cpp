#include "camera/CameraPoseExport.h"

#include "camera/Bundle.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "core/Rotations.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <array>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const QStringList &columnNames()
{
    static const QStringList names = {
        QStringLiteral("image name"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
        QStringLiteral("yaw"), QStringLiteral("pitch"), QStringLiteral("roll"), QStringLiteral("omega"),
        QStringLiteral("phi"), QStringLiteral("kappa"), QStringLiteral("focal length"),
        QStringLiteral("pixel aspect ratio"), QStringLiteral("principal point x"),
        QStringLiteral("principal point y"), QStringLiteral("skew"), QStringLiteral("k1"), QStringLiteral("k2"),
        QStringLiteral("k3"), QStringLiteral("k4"), QStringLiteral("p1"), QStringLiteral("p2")};
    return names;
}

// Columns 2 to 21 of one view: pose (9), then calibration (11).
std::array<double, 20> rowValues(const Bundle &bundle, const Bundle::View &view)
{
    std::array<double, 20> v;
    v.fill(kNaN);
    if (!bundle.isPoseAndIntrinsicDefined(view))
        return v;
    const Pose &pose = bundle.poses.at(view.id_pose);
    v[0] = pose.center().x();
    v[1] = pose.center().y();
    v[2] = pose.center().z();
    rotationToYawPitchRoll(pose.rotation(), v[3], v[4], v[5]);
    rotationToOmegaPhiKappa(pose.rotation(), v[6], v[7], v[8]);
    const auto *pinhole = dynamic_cast<const Pinhole *>(bundle.intrinsics.at(view.id_intrinsic).camera.get());
    if (!pinhole)
        return v;
    v[9] = pinhole->focalLength();
    v[10] = pinhole->focalLength() / pinhole->focalLength();
    v[11] = pinhole->principalPointX();
    v[12] = pinhole->principalPointY();
    v[13] = 0.0;
    if (const auto *k1 = dynamic_cast<const PinholeRadialK1 *>(pinhole))
        v[14] = k1->k1();
    if (const auto *k3 = dynamic_cast<const PinholeRadialK3 *>(pinhole)) {
        v[15] = k3->k2();
        v[16] = k3->k3();
    }
    if (const auto *fisheye = dynamic_cast<const PinholeFisheye *>(pinhole))
        v[17] = fisheye->k4();
    if (const auto *brown = dynamic_cast<const PinholeBrownT2 *>(pinhole)) {
        v[18] = brown->t1();
        v[19] = brown->t2();
    }
    return v;
}

} // namespace

bool exportCameraPoses(const Bundle &bundle, const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    QTextStream out(&file);
    for (const QString &name : columnNames())
        out << name << ';';
    out << '\n';
    for (const auto &entry : bundle.views) {
        out << entry.second.image_path << ';';
        const std::array<double, 20> values = rowValues(bundle, entry.second);
        for (size_t i = 0; i < values.size(); ++i)
            out << QString::number(values[i], 'f', i >= 14 ? 9 : 3) << ';';
        out << '\n';
    }
    out.flush();
    const bool ok = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}
