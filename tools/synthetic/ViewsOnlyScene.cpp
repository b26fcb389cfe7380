#include "tools/synthetic/ViewsOnlyScene.h"

#include "tools/synthetic/Noise.h"
#include "tools/synthetic/Observe.h"
#include "tools/synthetic/Surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace synthetic {

ViewsOnlyScene makeViewsOnlyScene(const ViewsOnlyOptions &options)
{
    ViewsOnlyScene scene;
    SceneTruth &truth = scene.truth;
    Random random(options.seed);
    const Intrinsics &camera = options.camera;
    truth.cameras = {camera};

    const std::vector<Shot> shots = fly(camera, options.flight, options.terrain, random);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        ViewTruth view;
        char name[32];
        std::snprintf(name, sizeof name, "view_%04zu", i);
        view.name = name;
        view.pose = shots[i].pose;
        view.time = shots[i].time;
        view.telemetry = makeTelemetry(view.pose, options.telemetry, random);
        truth.views.push_back(view);
    }
    setGeographic(truth);
    const int viewCount = static_cast<int>(truth.views.size());

    addSurfacePoints(truth, options.terrain, options.pointsPerView, random,
                     [](const Ray &, const Eigen::Vector3d &point) { return albedoBytes(groundColour(point.x(), point.y())); });

    // Keypoints: the observations with noise, shuffled per view.
    scene.keypoints.assign(viewCount, {});
    std::vector<std::vector<std::uint32_t>> keypointOf(truth.points.size());
    for (std::size_t p = 0; p < truth.points.size(); ++p) {
        for (const Observation &observation : truth.points[p].observations) {
            Keypoint keypoint;
            keypoint.point = static_cast<int>(p);
            keypoint.position = observation.pixel + Eigen::Vector2d(random.normal(options.pixelNoise),
                                                                    random.normal(options.pixelNoise));
            scene.keypoints[observation.view].push_back(keypoint);
        }
    }
    for (int v = 0; v < viewCount; ++v) {
        std::vector<Keypoint> &list = scene.keypoints[v];
        for (std::size_t i = list.size(); i > 1; --i)
            std::swap(list[i - 1], list[random.below(static_cast<std::uint32_t>(i))]);
    }
    // Index of each observation's keypoint, in observation order.
    {
        std::vector<std::unordered_map<int, std::uint32_t>> index(viewCount);
        for (int v = 0; v < viewCount; ++v)
            for (std::size_t k = 0; k < scene.keypoints[v].size(); ++k)
                index[v][scene.keypoints[v][k].point] = static_cast<std::uint32_t>(k);
        for (std::size_t p = 0; p < truth.points.size(); ++p)
            for (const Observation &observation : truth.points[p].observations)
                keypointOf[p].push_back(index[observation.view].at(static_cast<int>(p)));
    }

    // True matches of every pair with enough common points.
    std::map<ViewPair, std::vector<Match>> all;
    for (std::size_t p = 0; p < truth.points.size(); ++p) {
        const auto &observations = truth.points[p].observations;
        for (std::size_t a = 0; a < observations.size(); ++a)
            for (std::size_t b = a + 1; b < observations.size(); ++b)
                all[{static_cast<std::uint32_t>(observations[a].view), static_cast<std::uint32_t>(observations[b].view)}]
                    .push_back({keypointOf[p][a], keypointOf[p][b], false});
    }
    for (auto &entry : all) {
        if (static_cast<int>(entry.second.size()) < options.minCommonPoints)
            continue;
        std::vector<Match> &matches = entry.second;
        const std::vector<Keypoint> &second = scene.keypoints[entry.first.second];
        std::vector<std::uint32_t> order(matches.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<std::uint32_t>(i);
        const auto wrongCount = static_cast<std::size_t>(std::lround(options.wrongMatchShare * matches.size()));
        for (std::size_t i = 0; i < wrongCount && i < order.size(); ++i) {
            std::swap(order[i], order[i + random.below(static_cast<std::uint32_t>(order.size() - i))]);
            Match &match = matches[order[i]];
            const int truePoint = second[match.second].point;
            if (second.size() < 2)
                break;
            std::uint32_t other;
            do
                other = random.below(static_cast<std::uint32_t>(second.size()));
            while (second[other].point == truePoint);
            match.second = other;
            match.wrong = true;
        }
        scene.matches.insert(entry);
    }

    // Wholly wrong pairs: views that share too little, given random matches.
    for (int attempt = 0; attempt < 100 * options.wrongPairs &&
                          static_cast<int>(scene.wrongPairs.size()) < options.wrongPairs && viewCount > 1;
         ++attempt) {
        std::uint32_t a = random.below(viewCount);
        std::uint32_t b = random.below(viewCount);
        if (a == b)
            continue;
        if (a > b)
            std::swap(a, b);
        const ViewPair pair(a, b);
        if (scene.matches.count(pair) || scene.keypoints[a].empty() || scene.keypoints[b].empty())
            continue;
        std::vector<Match> matches;
        const int count = 2 * std::max(options.minCommonPoints, 8);
        for (int i = 0; i < count; ++i) {
            Match match;
            match.first = random.below(static_cast<std::uint32_t>(scene.keypoints[a].size()));
            match.second = random.below(static_cast<std::uint32_t>(scene.keypoints[b].size()));
            match.wrong = scene.keypoints[a][match.first].point != scene.keypoints[b][match.second].point;
            matches.push_back(match);
        }
        scene.matches[pair] = matches;
        scene.wrongPairs.insert(pair);
    }
    return scene;
}

} // namespace synthetic
