#pragma once

#include "camera/CameraIntrinsicParameters.h"
#include "camera/Pinhole.h"
#include "camera/SphericalCamera.h"
#include "model/HolmvarenImageSet.h"

#include <QDir>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pairtest {

// One view of a pair-selection fixture: a pose prior (when telemetry) and
// the prior camera of its own intrinsic.
struct ViewSpec
{
    unsigned long id;
    Eigen::Vector3d position{0, 0, 100};
    double pitch = -90.0; // straight down
    double heightAboveGround = std::numeric_limits<double>::quiet_NaN();
    double targetDistance = std::numeric_limits<double>::quiet_NaN();
    bool telemetry = true;
    bool enabled = true;
    bool spherical = false;
    double focal = 100.0; // pixels, image 100 x 100 with the principal point at its centre
    int width = 100;
    int height = 100;
};

// Builds an image set over folder (the image files need not exist); views
// are named "v<id>.jpg".
inline std::shared_ptr<HolmvarenImageSet> imageSetOf(const std::vector<ViewSpec> &specs, const QDir &folder = QDir())
{
    auto set = std::make_shared<HolmvarenImageSet>();
    set->setDirectory(folder);
    Bundle &bundle = *set->bundle();
    for (const ViewSpec &spec : specs) {
        bundle.views[spec.id] = Bundle::View{QStringLiteral("v%1.jpg").arg(spec.id), spec.id, spec.id, spec.id};
        CameraIntrinsicParameters parameters;
        parameters.image_size = QSize(spec.width, spec.height);
        if (spec.spherical)
            parameters.camera = std::make_shared<SphericalCamera>(spec.width, spec.height);
        else
            parameters.camera = std::make_shared<Pinhole>(spec.width, spec.height, nullptr, spec.focal,
                                                          spec.width / 2.0, spec.height / 2.0);
        parameters.camera->updateIntrinsic();
        bundle.intrinsics_prior[spec.id] = parameters;
        if (spec.telemetry) {
            PosePrior prior(spec.id);
            prior.position = spec.position;
            prior.setRotation(0.0, spec.pitch, 0.0, 1.0);
            prior.height_above_ground_level = spec.heightAboveGround;
            prior.target_distance = spec.targetDistance;
            bundle.poses_prior[spec.id] = prior;
        }
    }
    set->syncMetadata();
    for (const ViewSpec &spec : specs)
        set->imageMetadata(spec.id)->setEnabled(spec.enabled);
    return set;
}

// Returns the number of groups of the views that the pairs join.
inline std::size_t components(const std::vector<unsigned long> &ids,
                              const std::vector<std::pair<unsigned long, unsigned long>> &pairs)
{
    std::map<unsigned long, unsigned long> parent;
    for (unsigned long id : ids)
        parent[id] = id;
    const auto find = [&](unsigned long v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    std::size_t groups = ids.size();
    for (const auto &[a, b] : pairs)
        if (find(a) != find(b)) {
            parent[find(a)] = find(b);
            --groups;
        }
    return groups;
}

} // namespace pairtest
