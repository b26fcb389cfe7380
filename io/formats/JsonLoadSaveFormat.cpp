#include "io/formats/JsonLoadSaveFormat.h"

#include "core/Approximator.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/PLYLoadSaveFormat.h"
#include "io/formats/SaveFile.h"
#include "model/ExternalViewImages.h"
#include "model/HolmvarenExternalView.h"
#include "model/HolmvarenProfile.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/HolmvarenVolume.h"
#include "model/cad/CadLabelPoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <Eigen/Geometry>

#include <map>
#include <set>

namespace {

const QString kLabel = QStringLiteral("Json");

QJsonValue numberText(double value)
{
    return QString::number(value, 'f', 17);
}

QJsonArray planPoint(const FileCoordinates &coordinates, double x, double y)
{
    const Eigen::Vector3d value = coordinates.toFile(x, y, 0.0);
    return QJsonArray{numberText(value.x()), numberText(value.y())};
}

QJsonArray planLine(const FileCoordinates &coordinates, const QVector<QPointF> &points)
{
    QJsonArray line;
    for (const QPointF &point : points)
        line.append(planPoint(coordinates, point.x(), point.y()));
    return line;
}

// Writes document all or nothing.
LoadSaveResult writeDocument(SaveFile &file, const QJsonDocument &document, const char *errorKey)
{
    file.buffer() = document.toJson(QJsonDocument::Indented);
    if (!file.commit())
        return loadSaveError(errorKey, kLabel, "write_error");
    return {};
}

} // namespace

LoadSaveResult JsonLoadSaveFormat<HolmvarenVolume>::save(LoadSaveOptions &options,
                                                         const HolmvarenVolume &volume) const
{
    const FileCoordinates coordinates(options);
    const double factor = coordinates.lengthFactor();
    std::shared_ptr<Approximator::Main> main;
    if (options.progress)
        main = options.progress->asMain(4);
    const char *names[3] = {"mesh_before", "mesh_after", "mesh_diff"};
    const HolmvarenMesh::Ptr meshes[3] = {volume.meshBefore, volume.meshAfter, volume.meshDiff};
    QJsonObject object;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        object[names[i]] = saveVolumeMeshPly(options, ok, meshes[i], names[i], main ? &main->proxy(i) : nullptr);
    }
    if (!ok)
        return loadSaveError("save_volume_error", kLabel, "write_error");

    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_volume_error", kLabel, "file_error");
    FormatProgress progress(main ? &main->proxy(3) : nullptr, volume.selectionPolygon.size());
    QJsonArray polygon;
    for (const QPointF &vertex : volume.selectionPolygon) {
        progress.unit();
        polygon.append(planPoint(coordinates, vertex.x(), vertex.y()));
    }
    const QPointF label = CadUtils::polygonLabelPoint(QPolygonF(volume.selectionPolygon));
    object["name"] = volume.name;
    object["fill"] = numberText(volume.fill / (factor * factor * factor));
    object["cut"] = numberText(volume.cut / (factor * factor * factor));
    object["total"] = numberText((volume.fill - volume.cut) / (factor * factor * factor));
    object["area2d"] = numberText(volume.area2D / (factor * factor));
    object["area3d"] = numberText(volume.area3D / (factor * factor));
    object["visual_center"] = planPoint(coordinates, label.x(), label.y());
    object["selection_polygon"] = polygon;
    return writeDocument(file, QJsonDocument(object), "save_volume_error");
}

LoadSaveResult JsonLoadSaveFormat<HolmvarenVolume>::load(LoadSaveOptions &, std::shared_ptr<HolmvarenVolume> &) const
{
    throwNotImplemented();
}

LoadSaveResult JsonLoadSaveFormat<std::vector<std::shared_ptr<HolmvarenProfile>>>::save(
    LoadSaveOptions &options, const std::vector<std::shared_ptr<HolmvarenProfile>> &profiles) const
{
    const FileCoordinates coordinates(options);
    const double horizontal = coordinates.handler().horizontalUnit().factor;
    const double vertical = coordinates.handler().verticalUnit().factor;
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_profiles_error", kLabel, "file_error");

    // Positions: a profile's first place in the list; parents by profile-line id.
    std::map<const HolmvarenProfile *, int> positions;
    std::map<int, int> parentPositions;
    std::set<int> ids;
    std::map<int, std::vector<int>> groups;
    for (std::size_t k = 0; k < profiles.size(); ++k) {
        const HolmvarenProfile &profile = *profiles[k];
        positions.emplace(&profile, int(k));
        if (!profile.isTransverse())
            parentPositions.emplace(profile.id(), int(k));
        ids.insert(profile.id());
        groups[profile.groupId].push_back(int(k));
    }
    int next = int(profiles.size());
    for (int id : ids) {
        if (parentPositions.emplace(id, next).second)
            ++next;
    }

    FormatProgress progress(options, profiles.size());
    QJsonArray list;
    for (std::size_t k = 0; k < profiles.size(); ++k) {
        progress.unit();
        const HolmvarenProfile &profile = *profiles[k];
        QJsonObject object;
        object["name"] = profile.name;
        object["id"] = QString::number(k);
        if (const auto *transverse = dynamic_cast<const HolmvarenTransverseProfile *>(&profile)) {
            object["parent_profile"] = QString::number(parentPositions[profile.id()]);
            object["distance"] = QString::number(transverse->transverseDistanceStart, 'g', 6);
        }
        object["definition_line"] = planLine(coordinates, profile.definitionLine);
        QJsonArray line2d;
        for (const QPointF &point : profile.line2d) {
            line2d.append(QJsonArray{numberText(point.x() / horizontal),
                                     numberText((profile.origin.z() + point.y()) / vertical)});
        }
        object["line_2d"] = line2d;
        QJsonArray line3d;
        for (const Eigen::Vector3d &point : profile.line3d) {
            const Eigen::Vector3d world = point + profile.origin;
            const Eigen::Vector3d value = coordinates.toFile(world.x(), world.y(), world.z());
            line3d.append(QJsonArray{numberText(value.x()), numberText(value.y()), numberText(value.z())});
        }
        object["line_3d"] = line3d;
        list.append(object);
    }
    QJsonArray groupList;
    for (const auto &[groupId, members] : groups) {
        if (members.size() < 2)
            continue;
        QJsonArray group;
        for (int member : members)
            group.append(member);
        groupList.append(group);
    }
    QJsonObject document;
    document["profiles"] = list;
    document["groups"] = groupList;
    return writeDocument(file, QJsonDocument(document), "save_profiles_error");
}

LoadSaveResult JsonLoadSaveFormat<std::vector<std::shared_ptr<HolmvarenProfile>>>::load(
    LoadSaveOptions &, std::vector<std::shared_ptr<HolmvarenProfile>> &) const
{
    throwNotImplemented();
}

LoadSaveResult JsonLoadSaveFormat<std::vector<std::shared_ptr<HolmvarenExternalView>>>::save(
    LoadSaveOptions &options, const std::vector<std::shared_ptr<HolmvarenExternalView>> &views) const
{
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError("save_external_images_error", kLabel, "file_error");
    const FileCoordinates coordinates(options);
    FormatProgress progress(options, views.size());
    QJsonArray list;
    for (const std::shared_ptr<HolmvarenExternalView> &view : views) {
        progress.report();
        const auto *image = dynamic_cast<const HolmvarenExternalView::EmbeddedSphericalImage *>(view->image());
        if (!image || !hasExportableImage(view))
            continue;
        const QSize size = image->size();
        const Eigen::Vector3d center = coordinates.toFile(view->center().x(), view->center().y(), view->center().z());
        const Eigen::Quaterniond rotation(view->rotation());
        QJsonObject object;
        object["cameraType"] = "spherical";
        object["filename"] = exportImageFileName(view);
        object["imageWidth"] = size.width();
        object["imageHeight"] = size.height();
        object["pixelWidth"] = image->fov.horizontal / size.width();
        object["pixelHeight"] = image->fov.vertical / size.height();
        object["pose"] = QJsonObject{
            {"center", QJsonObject{{"x", center.x()}, {"y", center.y()}, {"z", center.z()}}},
            {"rotation", QJsonObject{{"x", rotation.x()}, {"y", rotation.y()}, {"z", rotation.z()}, {"w", rotation.w()}}},
        };
        list.append(object);
        progress.unit();
    }
    return writeDocument(file, QJsonDocument(list), "save_external_images_error");
}

LoadSaveResult JsonLoadSaveFormat<std::vector<std::shared_ptr<HolmvarenExternalView>>>::load(
    LoadSaveOptions &, std::vector<std::shared_ptr<HolmvarenExternalView>> &) const
{
    throwNotImplemented();
}
