#include "tools/synthetic/SceneFolder.h"

#include "tools/synthetic/Colmap.h"
#include "tools/synthetic/Metadata.h"
#include "tools/synthetic/Observe.h"
#include "tools/synthetic/TruthJson.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace synthetic {

namespace {

constexpr double kFilmDiagonalMm = 43.2666;

void writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

PhotoMetadata photoMetadata(const SceneTruth &truth, const ViewTruth &view, const QDateTime &start)
{
    const Intrinsics &camera = truth.cameras[view.camera];
    const Telemetry &t = view.telemetry;
    PhotoMetadata m;
    m.model = QStringLiteral("Synthetic %1").arg(QString::fromStdString(typeName(camera.type)));
    m.width = camera.width;
    m.height = camera.height;
    const double sensorWidth = 6.4;
    const double focal = camera.type == CameraType::Spherical ? camera.width / (2.0 * 3.14159265358979323846)
                                                              : camera.focal();
    m.focalLengthMm = focal * sensorWidth / camera.width;
    const double diagonal = std::hypot(sensorWidth, sensorWidth * camera.height / camera.width);
    m.focalLength35mm = static_cast<int>(std::lround(m.focalLengthMm * kFilmDiagonalMm / diagonal));
    m.focalPlaneResolutionPerCm = camera.width / (sensorWidth / 10.0);
    m.captured = start.addMSecs(std::llround(view.time * 1000.0));
    m.subSeconds = true;
    m.latitude = t.latitude;
    m.longitude = t.longitude;
    m.altitude = t.altitude;
    m.relativeAltitude = t.relativeAltitude;
    m.gimbalYaw = t.yaw;
    m.gimbalPitch = t.pitch;
    m.gimbalRoll = t.roll;
    m.flightYaw = t.yaw;
    m.rtk = t.rtk;
    m.rtkStdLat = t.horizontalSigma;
    m.rtkStdLon = t.horizontalSigma;
    m.rtkStdHgt = t.verticalSigma;
    m.spherical = camera.type == CameraType::Spherical;
    return m;
}

SceneTruth buildScene(const Preset &preset, std::uint64_t seed, World *worldOut)
{
    const World world = preset.site ? surveySite(static_cast<std::uint32_t>(seed)) : planeWithBox();
    Random random(seed * 0x9e3779b97f4a7c15ull + 17);
    SceneTruth truth;
    truth.cameras = {preset.camera};
    const std::vector<Shot> shots = fly(preset.camera, preset.flight, world.terrain, random);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        ViewTruth view;
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04zu.%s", i + 1, preset.imageFormat.toLatin1().constData());
        view.name = name;
        view.pose = shots[i].pose;
        view.time = shots[i].time;
        view.telemetry = makeTelemetry(view.pose, preset.telemetry, random);
        truth.views.push_back(view);
    }
    setGeographic(truth);
    addSurfacePoints(truth, world, preset.pointsPerView, random, [&world](const Ray &ray, const Eigen::Vector3d &) {
        Colour albedo = Colour::Zero();
        world.albedoAlong(ray, albedo);
        return albedoBytes(albedo);
    });
    for (TargetTruth target : world.targets) {
        for (int v = 0; v < static_cast<int>(truth.views.size()); ++v) {
            TargetView seen;
            seen.view = v;
            seen.visible = observe(preset.camera, truth.views[v].pose, world, target.centre, seen.pixel);
            if (seen.visible || projectPoint(preset.camera, truth.views[v].pose, target.centre, seen.pixel))
                target.views.push_back(seen);
        }
        truth.targets.push_back(target);
    }
    truth.volumes = world.volumes();
    if (worldOut)
        *worldOut = world;
    return truth;
}

SceneTruth renderFolder(const Preset &preset, const FolderOptions &options, const QString &folder)
{
    World world;
    const SceneTruth truth = buildScene(preset, options.seed, &world);
    const QDir root(folder);
    if (!QDir().mkpath(root.filePath(QStringLiteral("images"))) || !QDir().mkpath(root.filePath(QStringLiteral("depth"))))
        throw std::runtime_error("cannot create the folders in " + folder.toStdString());
    TruthFiles files;
    files.preset = QString::fromStdString(preset.name);
    files.seed = options.seed;
    const std::size_t count = options.views > 0 ? std::min<std::size_t>(options.views, truth.views.size())
                                                : truth.views.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ViewTruth &view = truth.views[i];
        RenderOptions render = preset.render;
        render.threads = options.threads;
        render.noiseSeed = static_cast<std::uint32_t>(options.seed * 1000003u + i);
        render.depth = preset.depthForAll || i < 2;
        const RenderedView rendered = synthetic::render(world, truth.cameras[view.camera], view.pose, render);
        const QString name = QString::fromStdString(view.name);
        const QString path = root.filePath(QStringLiteral("images/") + name);
        const bool jpeg = preset.imageFormat == QLatin1String("jpg");
        if (!rendered.image.save(path, jpeg ? "JPEG" : "PNG", jpeg ? preset.jpegQuality : -1))
            throw std::runtime_error("cannot write " + path.toStdString());
        if (jpeg)
            writePhotoMetadata(path, photoMetadata(truth, view, files.start));
        if (render.depth) {
            const QString depth = QStringLiteral("depth/") + QFileInfo(name).completeBaseName() + QStringLiteral(".pfm");
            if (!writePfm(root.filePath(depth), rendered.image.width(), rendered.image.height(), rendered.depth))
                throw std::runtime_error("cannot write " + depth.toStdString());
            files.depthMaps[static_cast<int>(i)] = depth;
        }
    }
    if (!writeTruth(root.filePath(QStringLiteral("truth.json")), truth, files))
        throw std::runtime_error("cannot write the truth file");

    QString gcp;
    QString observations;
    for (const TargetTruth &target : truth.targets) {
        const Eigen::Vector3d p = truth.origin + target.centre;
        gcp += QStringLiteral("%1 %2 %3 %4\n")
                   .arg(QString::fromStdString(target.name))
                   .arg(p.x(), 0, 'f', 4)
                   .arg(p.y(), 0, 'f', 4)
                   .arg(p.z(), 0, 'f', 4);
        for (const TargetView &seen : target.views)
            if (seen.visible)
                observations += QStringLiteral("%1;%2;%3;%4;1\n")
                                    .arg(QString::fromStdString(target.name))
                                    .arg(QFileInfo(QString::fromStdString(truth.views[seen.view].name)).completeBaseName())
                                    .arg(seen.pixel.x(), 0, 'f', 2)
                                    .arg(seen.pixel.y(), 0, 'f', 2);
    }
    writeText(root.filePath(QStringLiteral("gcp.txt")), gcp);
    writeText(root.filePath(QStringLiteral("gcp_observations.txt")), observations);
    if (options.colmap)
        writeColmapModel(truth, root.filePath(QStringLiteral("colmap")));
    return truth;
}

} // namespace synthetic
