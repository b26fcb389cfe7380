#include "tools/synthetic/Presets.h"

#include <stdexcept>

namespace synthetic {

World planeWithBox()
{
    World world;
    world.terrain = Terrain(0.0, 40.0, 1);
    Box box;
    box.min = Eigen::Vector3d(-0.6, -0.5, 0.0);
    box.max = Eigen::Vector3d(0.6, 0.5, 0.8);
    box.roof = Colour(0.70, 0.32, 0.25);
    box.wall = Colour(0.80, 0.76, 0.62);
    world.boxes.push_back(box);
    world.boxNames.push_back("box");
    return world;
}

World surveySite(std::uint32_t seed)
{
    World world;
    world.terrain = Terrain(1.5, 35.0, seed);
    world.addBox("block A", {-11.0, 7.0}, {4.0, 3.0, 2.5}, {0.62, 0.25, 0.20}, {0.85, 0.80, 0.70});
    world.addBox("block B", {12.0, 12.0}, {3.0, 3.0, 4.0}, {0.35, 0.36, 0.40}, {0.75, 0.72, 0.60});
    world.addStockpile("stockpile", {10.0, -8.0}, 5.0, 2.5);
    world.addTarget("1", "apriltag", 0, 1.5, 0.0, {-14.0, -12.0});
    world.addTarget("2", "apriltag", 1, 1.5, 20.0, {0.0, -15.0});
    world.addTarget("3", "apriltag", 2, 1.5, -35.0, {-2.0, 12.0});
    world.addTarget("4", "apriltag", 3, 1.5, 90.0, {-18.0, 0.0});
    world.addTarget("C1", "circle", -1, 1.0, 0.0, {1.0, 0.0});
    world.addTarget("C2", "circle", -1, 1.0, 0.0, {18.0, 2.0});
    world.addTarget("B1", "bowtie", -1, 1.0, 0.0, {-6.0, -4.0});
    world.addTarget("B2", "bowtie", -1, 1.0, 15.0, {5.0, 18.0});
    world.addTarget("K1", "checkerboard", -1, 1.0, 0.0, {-7.0, 19.0});
    world.addTarget("K2", "checkerboard", -1, 1.0, 30.0, {20.0, -18.0});
    return world;
}

std::vector<Preset> presets()
{
    std::vector<Preset> list;

    // Dense tests: a plane with one box, small images, exact depth maps.
    for (const int width : {64, 160}) {
        Preset p;
        p.name = "plane-box-" + std::to_string(width);
        p.description = "textured plane with one box, " + std::to_string(width) + "x" +
                        std::to_string(width * 3 / 4) + ", oblique ring of 4 views, PNG, depth maps of all views";
        p.site = false;
        p.camera = Intrinsics::make(CameraType::Pinhole, width, width * 3 / 4, 0.9 * width);
        p.flight.pattern = FlightPattern::ObliqueRing;
        p.flight.count = 4;
        p.flight.radius = 2.5;
        p.flight.height = 3.5;
        p.flight.arcDegrees = 60.0;
        p.flight.positionJitter = 0.02;
        p.flight.attitudeJitter = 0.5;
        p.telemetry = TelemetryNoise::rtkGps();
        p.render.supersampling = 3;
        p.imageFormat = QStringLiteral("png");
        p.depthForAll = true;
        p.pointsPerView = 100;
        list.push_back(p);
    }

    // The survey site from 22 m: 4 cm per pixel, AprilTags about 38 pixels wide.
    Preset nadir;
    nadir.name = "site-nadir";
    nadir.description = "survey site, nadir grid of 12 views, 640x480 Brown T2, global shutter, consumer GPS";
    nadir.camera = Intrinsics::make(CameraType::BrownT2, 640, 480, 560.0);
    nadir.camera.parameters = {560.0, 322.0, 238.5, -0.08, 0.02, 0.0, 0.0006, -0.0004};
    nadir.flight.count = 12;
    nadir.flight.strips = 3;
    nadir.flight.height = 22.0;
    nadir.flight.forwardOverlap = 0.75;
    nadir.flight.sideOverlap = 0.6;
    nadir.render.supersampling = 2;
    nadir.render.noise = 1.0;
    list.push_back(nadir);

    Preset rtk = nadir;
    rtk.name = "site-rolling";
    rtk.description = "survey site, nadir grid of 12 views, 640x480 radial K3, fast rolling shutter, RTK";
    rtk.camera = Intrinsics::make(CameraType::RadialK3, 640, 480, 560.0);
    rtk.camera.parameters = {560.0, 319.5, 239.5, -0.1, 0.03, -0.005};
    rtk.camera.rollingShutter = true;
    rtk.camera.readoutTime = 0.05;
    rtk.flight.speed = 15.0;
    rtk.flight.turnRate = 10.0;
    rtk.telemetry = TelemetryNoise::rtkGps();
    list.push_back(rtk);

    Preset ring;
    ring.name = "site-oblique";
    ring.description = "survey site, oblique ring of 16 views, 800x600 radial K1";
    ring.camera = Intrinsics::make(CameraType::RadialK1, 800, 600, 700.0);
    ring.camera.parameters[3] = -0.05;
    ring.flight.pattern = FlightPattern::ObliqueRing;
    ring.flight.count = 16;
    ring.flight.radius = 30.0;
    ring.flight.height = 22.0;
    ring.render.supersampling = 2;
    list.push_back(ring);

    Preset walk;
    walk.name = "site-walk";
    walk.description = "survey site, hand-held walk of 12 views, 640x480 fisheye";
    walk.camera = Intrinsics::make(CameraType::Fisheye, 640, 480, 260.0);
    walk.camera.parameters = {260.0, 319.5, 239.5, 0.02, -0.004, 0.0, 0.0};
    walk.flight.pattern = FlightPattern::Walk;
    walk.flight.count = 12;
    walk.flight.radius = 9.0;
    walk.flight.height = 1.6;
    walk.flight.arcDegrees = 150.0;
    walk.flight.target = Eigen::Vector3d(10.0, -8.0, 0.0); // the stockpile
    walk.render.supersampling = 2;
    walk.render.blur = 0.5;
    list.push_back(walk);

    Preset sphere;
    sphere.name = "site-spherical";
    sphere.description = "survey site, 12 spherical views 1280x640 at 12 m";
    sphere.camera = Intrinsics::make(CameraType::Spherical, 1280, 640, 0.0);
    sphere.flight.count = 12;
    sphere.flight.strips = 3;
    sphere.flight.height = 12.0;
    sphere.flight.forwardOverlap = 0.9; // 4 m apart along the strips
    sphere.flight.sideOverlap = 0.93;   // 5 m between the strips
    sphere.render.supersampling = 2;
    list.push_back(sphere);

    // Alignment tests: 20 views of the models the presets above lack.
    Preset fisheye = nadir;
    fisheye.name = "site-fisheye";
    fisheye.description = "survey site, nadir grid of 20 views, 640x480 fisheye";
    fisheye.camera = Intrinsics::make(CameraType::Fisheye, 640, 480, 300.0);
    fisheye.camera.parameters = {300.0, 321.0, 240.5, 0.02, -0.004, 0.0, 0.0};
    fisheye.flight.count = 20;
    fisheye.flight.strips = 4;
    fisheye.flight.height = 18.0;
    list.push_back(fisheye);

    Preset pinhole = ring;
    pinhole.name = "site-pinhole";
    pinhole.description = "survey site, oblique ring of 20 views, 640x480 pinhole";
    pinhole.camera = Intrinsics::make(CameraType::Pinhole, 640, 480, 600.0);
    pinhole.flight.count = 20;
    list.push_back(pinhole);

    Preset large = nadir;
    large.name = "site-large";
    large.description = "survey site, nadir grid of 24 views, 1600x1200 Brown T2 (benchmarks)";
    large.camera = Intrinsics::make(CameraType::BrownT2, 1600, 1200, 1400.0);
    large.camera.parameters = {1400.0, 805.0, 596.0, -0.08, 0.02, 0.0, 0.0006, -0.0004};
    large.flight.count = 24;
    large.flight.strips = 4;
    large.flight.height = 40.0;
    large.render.supersampling = 1;
    list.push_back(large);
    return list;
}

Preset findPreset(const std::string &name)
{
    for (const Preset &p : presets())
        if (p.name == name)
            return p;
    throw std::invalid_argument("unknown preset: " + name);
}

} // namespace synthetic
