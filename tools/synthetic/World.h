#pragma once

#include "tools/synthetic/Surfaces.h"
#include "tools/synthetic/Terrain.h"
#include "tools/synthetic/Truth.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

namespace synthetic {

// A flat rectangle of the ground at a fixed height; the terrain blends into
// it over margin metres.
struct Pad
{
    Eigen::Vector2d centre = Eigen::Vector2d::Zero();
    Eigen::Vector2d halfSize{5.0, 5.0};
    double height = 0.0;
    double margin = 4.0;
};

// A paraboloid heap z = base + height (1 - r^2 / radius^2) on a pad; its
// volume above the base is pi radius^2 height / 2.
struct Stockpile
{
    std::string name;
    Eigen::Vector2d centre = Eigen::Vector2d::Zero();
    double radius = 5.0;
    double height = 2.5;
    double base = 0.0;
    double volume() const;
};

// The renderable scene: terrain with pads, blocks, stockpiles and printed
// targets, lit by a sun with the shadows of blocks and stockpiles.
class World : public Surface
{
public:
    Terrain terrain{0.0, 40.0, 1};
    std::vector<Pad> pads;
    std::vector<Box> boxes;
    std::vector<std::string> boxNames;
    std::vector<Stockpile> piles;
    // Targets lie flat on the ground (give each a pad); centre z is the ground height.
    std::vector<TargetTruth> targets;
    Eigen::Vector3d sun = Eigen::Vector3d(0.45, -0.35, 0.82).normalized();

    // Adds a target of a kind (see TargetTruth) at (x, y), on a pad of its own.
    void addTarget(const std::string &name, const std::string &kind, int tagId, double size, double rotation,
                   const Eigen::Vector2d &centre);
    // Adds a named block standing on a pad at the terrain's height.
    void addBox(const std::string &name, const Eigen::Vector2d &centre, const Eigen::Vector3d &size,
                const Colour &roof, const Colour &wall);
    // Adds a named stockpile on a pad at the terrain's height.
    void addStockpile(const std::string &name, const Eigen::Vector2d &centre, double radius, double height);

    double groundHeight(double x, double y) const;
    bool intersect(const Ray &ray, double maxDistance, double &distance) const override;
    // The light coming back along the ray; distance receives the hit
    // distance (infinity for the sky).
    Colour radiance(const Ray &ray, double &distance) const;
    // Albedo of the first surface the ray meets; false for the sky.
    bool albedoAlong(const Ray &ray, Colour &albedo) const;
    // The boxes' and stockpiles' volumes above their pads.
    std::vector<VolumeTruth> volumes() const;

private:
    struct Hit
    {
        double distance = 0.0;
        Eigen::Vector3d normal = Eigen::Vector3d::UnitZ();
        int kind = 0; // 0 ground, 1 box, 2 stockpile
        int index = -1;
    };

    bool trace(const Ray &ray, double limit, Hit &hit) const;
    bool intersectGround(const Ray &ray, double limit, double &distance) const;
    Colour albedo(const Hit &hit, const Eigen::Vector3d &point) const;
    // Target reflectance at a ground point; false outside every target.
    bool targetAlbedo(double x, double y, double &value) const;
    void addPad(const Eigen::Vector2d &centre, const Eigen::Vector2d &halfSize);
    double slopeBound() const;

    std::vector<std::vector<std::uint8_t>> mBitmaps; // per target: apriltag modules, row-major
    std::vector<int> mBitmapWidth;
};

} // namespace synthetic
