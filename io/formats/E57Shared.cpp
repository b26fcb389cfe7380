#include "io/formats/E57Shared.h"

#include "io/e57/ImageFile.h"
#include "io/formats/LoadSaveMessages.h"

#include <Eigen/Geometry>

#include <cmath>

std::optional<E57Pose> readE57Pose(const e57::StructureNode &node)
{
    E57Pose pose;
    if (!node.isDefined("pose"))
        return pose;
    const e57::StructureNode p(node.get("pose"));
    if (p.isDefined("rotation")) {
        const e57::StructureNode r(p.get("rotation"));
        const Eigen::Quaterniond q(e57::FloatNode(r.get("w")).value(), e57::FloatNode(r.get("x")).value(),
                                   e57::FloatNode(r.get("y")).value(), e57::FloatNode(r.get("z")).value());
        const double norm = q.norm();
        if (!std::isfinite(norm) || norm == 0.0)
            return std::nullopt;
        pose.rotation = q.normalized().toRotationMatrix();
    }
    if (p.isDefined("translation")) {
        const e57::StructureNode t(p.get("translation"));
        pose.t = {e57::FloatNode(t.get("x")).value(), e57::FloatNode(t.get("y")).value(),
                  e57::FloatNode(t.get("z")).value()};
        pose.hasTranslation = true;
    }
    return pose;
}

Eigen::Vector3f renormalisedNormal(const Eigen::Vector3d &normal)
{
    Eigen::Vector3f n = normal.cast<float>();
    const float sum = n.x() * n.x() + n.y() * n.y() + n.z() * n.z();
    const float length = std::sqrt(sum);
    if (length > 1.1920929e-7f && sum > 0.0f)
        n /= length;
    return n;
}

std::size_t e57TotalRecords(const e57::ImageFile &file)
{
    const e57::StructureNode root = file.root();
    if (!root.isDefined("data3D"))
        return 0;
    const e57::VectorNode scans(root.get("data3D"));
    std::size_t total = 0;
    for (int64_t k = 0; k < scans.childCount(); ++k) {
        const e57::StructureNode scan(scans.get(k));
        total += std::size_t(e57::CompressedVectorNode(scan.get("points")).childCount());
    }
    return total;
}

LoadSaveResult e57ErrorResult(const char *operationKey, int errorCode)
{
    if (errorCode == e57::ErrorOpenFailed)
        return loadSaveError(operationKey, QStringLiteral("E57"), "path_characters_error");
    return loadSaveFailure(loadSaveMessage(QString::fromLatin1(operationKey))
                               .arg(QStringLiteral("E57"), QString::number(errorCode)));
}
