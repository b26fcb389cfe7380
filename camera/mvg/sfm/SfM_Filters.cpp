#include "camera/mvg/sfm/SfM_Filters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace mvg::sfm {

std::set<IndexT> Get_Valid_Views(const SfM_Data &scene)
{
    std::set<IndexT> valid;
    for (const auto &entry : scene.views)
        if (scene.IsPoseAndIntrinsicDefined(entry.second.get()))
            valid.insert(entry.first);
    return valid;
}

void KeepOnlyReferencedElement(const std::set<IndexT> &viewIds, matching::PairWiseMatches &matches)
{
    for (auto it = matches.begin(); it != matches.end();)
    {
        if (viewIds.count(it->first.first) && viewIds.count(it->first.second))
            ++it;
        else
            it = matches.erase(it);
    }
}

namespace {

// The pose and intrinsic of a view when both are in the scene, else nulls.
struct Camera
{
    const geometry::Pose3 *pose = nullptr;
    const cameras::IntrinsicBase *intrinsic = nullptr;
};

Camera cameraOf(const SfM_Data &scene, IndexT viewId)
{
    const auto view = scene.views.find(viewId);
    if (view == scene.views.end() || !scene.IsPoseAndIntrinsicDefined(view->second.get()))
        return {};
    return {&scene.poses.at(view->second->id_pose), scene.intrinsics.at(view->second->id_intrinsic).get()};
}

void eraseShortTracks(SfM_Data &scene, std::size_t minLength)
{
    for (auto it = scene.structure.begin(); it != scene.structure.end();)
        it = it->second.obs.size() < minLength ? scene.structure.erase(it) : std::next(it);
}

} // namespace

IndexT RemoveOutliers_PixelResidualError(SfM_Data &scene, double thresholdPixels, unsigned minTrackLength)
{
    IndexT removed = 0;
    for (auto &entry : scene.structure)
    {
        Observations &obs = entry.second.obs;
        for (auto it = obs.begin(); it != obs.end();)
        {
            const Camera camera = cameraOf(scene, it->first);
            const bool outlier =
                camera.pose && !(camera.intrinsic->residual(*camera.pose, entry.second.X, it->second.x).norm() <=
                                 thresholdPixels);
            removed += outlier ? 1 : 0;
            it = outlier ? obs.erase(it) : std::next(it);
        }
    }
    eraseShortTracks(scene, minTrackLength);
    return removed;
}

IndexT RemoveOutliers_AngleError(SfM_Data &scene, double minAngleDegrees)
{
    IndexT removed = 0;
    for (auto it = scene.structure.begin(); it != scene.structure.end();)
    {
        std::vector<Eigen::Vector3d> rays;
        for (const auto &observation : it->second.obs)
        {
            const Camera camera = cameraOf(scene, observation.first);
            if (camera.pose)
                rays.push_back(camera.pose->rotation().transpose() *
                               (*camera.intrinsic)(camera.intrinsic->get_ud_pixel(observation.second.x)).normalized());
        }
        double largest = 0.0;
        for (std::size_t a = 0; a < rays.size(); ++a)
            for (std::size_t b = a + 1; b < rays.size(); ++b)
                largest = std::max(largest, std::atan2(rays[a].cross(rays[b]).norm(), rays[a].dot(rays[b])));
        const bool drop = largest * 180.0 / M_PI < minAngleDegrees;
        removed += drop ? 1 : 0;
        it = drop ? scene.structure.erase(it) : std::next(it);
    }
    return removed;
}

bool eraseUnstablePosesAndObservations(SfM_Data &scene, IndexT minPointsPerPose, IndexT minPointsPerLandmark)
{
    bool removedAny = false;
    for (;;)
    {
        std::map<IndexT, IndexT> pointsPerPose;
        for (const auto &entry : scene.structure)
            for (const auto &observation : entry.second.obs)
            {
                const auto view = scene.views.find(observation.first);
                if (view != scene.views.end())
                    ++pointsPerPose[view->second->id_pose];
            }
        bool removedPose = false;
        for (auto it = scene.poses.begin(); it != scene.poses.end();)
        {
            const auto count = pointsPerPose.find(it->first);
            const bool drop = count == pointsPerPose.end() || count->second < minPointsPerPose;
            removedPose |= drop;
            it = drop ? scene.poses.erase(it) : std::next(it);
        }
        bool removedObservation = false;
        for (auto &entry : scene.structure)
        {
            Observations &obs = entry.second.obs;
            for (auto it = obs.begin(); it != obs.end();)
            {
                const auto view = scene.views.find(it->first);
                const bool drop = view == scene.views.end() || !scene.poses.count(view->second->id_pose);
                removedObservation |= drop;
                it = drop ? obs.erase(it) : std::next(it);
            }
        }
        const std::size_t landmarks = scene.structure.size();
        eraseShortTracks(scene, minPointsPerLandmark);
        removedObservation |= landmarks != scene.structure.size();
        removedAny |= removedPose || removedObservation;
        if (!removedPose && !removedObservation)
            return removedAny;
    }
}

bool KeepLargestViewCCTracks(SfM_Data &scene)
{
    // Union-find over the view ids that carry observations.
    std::map<IndexT, IndexT> parent;
    const auto find = [&parent](IndexT v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    for (const auto &entry : scene.structure)
        for (const auto &observation : entry.second.obs)
            parent.emplace(observation.first, observation.first);
    for (const auto &entry : scene.structure)
    {
        const auto &obs = entry.second.obs;
        if (obs.empty())
            continue;
        IndexT a = find(obs.begin()->first);
        for (const auto &observation : obs)
        {
            const IndexT b = find(observation.first);
            if (a != b)
            {
                parent[std::max(a, b)] = std::min(a, b);
                a = std::min(a, b);
            }
        }
    }
    std::map<IndexT, std::size_t> sizes;
    for (const auto &entry : parent)
        ++sizes[find(entry.first)];
    IndexT largest = UndefinedIndexT;
    std::size_t largestSize = 0;
    for (const auto &[root, size] : sizes)
        if (size > largestSize)
        {
            largest = root;
            largestSize = size;
        }
    bool removed = false;
    for (auto it = scene.structure.begin(); it != scene.structure.end();)
    {
        const bool drop = it->second.obs.empty() || find(it->second.obs.begin()->first) != largest;
        removed |= drop;
        it = drop ? scene.structure.erase(it) : std::next(it);
    }
    return removed;
}

} // namespace mvg::sfm
