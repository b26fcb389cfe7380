#include "GcpTestScene.h"

#include "align/HolOrientation.h"
#include "align/PosePriorAlignment.h"
#include "camera/CameraModel.h"
#include "model/HolmvarenImageSet.h"
#include "tools/synthetic/SyntheticBundle.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <random>

namespace korvenda::test {

Eigen::Vector3d GcpScene::truePosition(std::size_t gcp) const
{
    return truth.points[static_cast<std::size_t>(gcpPoints[gcp])].position;
}

Eigen::Vector2d GcpScene::truePixel(std::size_t gcp, Bundle::Id view) const
{
    for (const synthetic::Observation &o : truth.points[static_cast<std::size_t>(gcpPoints[gcp])].observations)
        if (static_cast<Bundle::Id>(o.view) == view)
            return o.pixel;
    return Eigen::Vector2d::Constant(std::numeric_limits<double>::quiet_NaN());
}

Eigen::Matrix4d GcpScene::bundleToSurvey() const
{
    // bundle = s R (world - C)  =>  world = R^T bundle / s + C.
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = frame.rotation().transpose() / scale;
    m.topRightCorner<3, 1>() = frame.center() + offset;
    return m;
}

GcpScene makeGcpScene(const GcpSceneOptions &options)
{
    GcpScene scene;
    synthetic::ViewsOnlyOptions viewsOptions;
    viewsOptions.flight.count = options.views;
    viewsOptions.flight.strips = options.strips;
    viewsOptions.flight.speed = options.speed;
    viewsOptions.flight.turnRate = options.turnRate;
    viewsOptions.camera = options.camera;
    viewsOptions.pointsPerView = 120;
    viewsOptions.seed = options.seed;
    viewsOptions.telemetry = options.telemetry;
    scene.truth = synthetic::makeViewsOnlyScene(viewsOptions).truth;
    for (int c = 1; c < options.cameras; ++c)
        scene.truth.cameras.push_back(scene.truth.cameras[0]);
    for (std::size_t i = 0; i < scene.truth.views.size(); ++i)
        scene.truth.views[i].camera = static_cast<int>(i % static_cast<std::size_t>(options.cameras));

    synthetic::BundleOptions bundleOptions;
    bundleOptions.truePoses = true;
    bundleOptions.landmarks = true;
    bundleOptions.keepDistortion = true;
    bundleOptions.posePriors = options.posePriors;
    bundleOptions.imageFolder = options.imageFolder;
    if (!options.imageFolder.isEmpty())
        for (synthetic::ViewTruth &view : scene.truth.views)
            view.name += ".png";
    std::unique_ptr<Bundle> bundle = synthetic::makeBundle(scene.truth, bundleOptions);
    for (auto &entry : bundle->poses_prior)
        entry.second.position += scene.offset;

    // GCPs: well-seen surface points, at least 8 m apart.
    std::vector<int> order(scene.truth.points.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return scene.truth.points[a].observations.size() > scene.truth.points[b].observations.size();
    });
    const int wanted = options.controlPoints + options.validationPoints;
    for (const int candidate : order) {
        if (static_cast<int>(scene.gcpPoints.size()) == wanted)
            break;
        const Eigen::Vector3d p = scene.truth.points[candidate].position;
        const bool apart = std::all_of(scene.gcpPoints.begin(), scene.gcpPoints.end(), [&](int chosen) {
            return (scene.truth.points[chosen].position - p).head<2>().norm() > 8.0;
        });
        if (apart)
            scene.gcpPoints.push_back(candidate);
    }
    std::mt19937 random(static_cast<unsigned>(options.seed));
    std::normal_distribution<double> noise(0.0, options.pixelNoise);
    for (std::size_t g = 0; g < scene.gcpPoints.size(); ++g) {
        Bundle::GroundControlPointPrior prior;
        prior.position = scene.truePosition(g) + scene.offset;
        prior.name = QStringLiteral("GCP%1").arg(g + 1);
        prior.control = static_cast<int>(g) >= options.controlPoints;
        scene.priors.push_back(prior);
        std::map<Bundle::Id, Eigen::Vector2d> pixels;
        for (const synthetic::Observation &o : scene.truth.points[scene.gcpPoints[g]].observations)
            pixels[static_cast<Bundle::Id>(o.view)] = o.pixel + Eigen::Vector2d(noise(random), noise(random));
        scene.observed.push_back(pixels);
    }

    scene.frame = Pose(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
                       Eigen::Vector3d(30.0, -20.0, 5.0));
    applySimilarity(*bundle, scene.frame, scene.scale);
    scene.imageSet = std::make_shared<HolmvarenImageSet>();
    if (!options.imageFolder.isEmpty())
        scene.imageSet->setDirectory(QDir(options.imageFolder));
    scene.imageSet->setBundle(*bundle);
    scene.imageSet->syncMetadata();
    return scene;
}

void markGcps(HolOrientation &orientation, const GcpScene &scene, const std::vector<std::size_t> &gcps)
{
    for (const std::size_t g : gcps)
        for (const auto &[view, pixel] : scene.observed[g])
            orientation.setMark(g, view, pixel);
}

} // namespace korvenda::test
