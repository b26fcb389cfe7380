#include "tools/synthetic/World.h"

#include "tools/synthetic/Noise.h"

#include <apriltag/apriltag.h>
#include <apriltag/tag16h5.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace synthetic {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr double kDark = 0.06;
constexpr double kLight = 0.92;
const Colour kSky(0.65, 0.78, 0.92);

double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Weight of a pad at a point: 1 inside, falling smoothly to 0 at the margin.
double padWeight(const Pad &pad, double x, double y)
{
    const double dx = std::max(std::abs(x - pad.centre.x()) - pad.halfSize.x(), 0.0);
    if (dx >= pad.margin)
        return 0.0;
    const double dy = std::max(std::abs(y - pad.centre.y()) - pad.halfSize.y(), 0.0);
    if (dy >= pad.margin)
        return 0.0;
    const double outside = std::sqrt(dx * dx + dy * dy);
    return outside >= pad.margin ? 0.0 : 1.0 - smoothstep(outside / pad.margin);
}

// Fine texture at centimetre scales, so that close views have detail too.
double fineDetail(double u, double v)
{
    return 0.8 + 0.4 * fractalNoise(u, v, 0.12, 3, 91);
}

std::vector<std::uint8_t> tagModules(int id, int &width)
{
    std::unique_ptr<apriltag_family_t, decltype(&tag16h5_destroy)> family(tag16h5_create(), &tag16h5_destroy);
    image_u8_t *image = apriltag_to_image(family.get(), id);
    width = image->width;
    std::vector<std::uint8_t> modules(static_cast<std::size_t>(image->width * image->height));
    for (int r = 0; r < image->height; ++r)
        for (int c = 0; c < image->width; ++c)
            modules[static_cast<std::size_t>(r * image->width + c)] = image->buf[r * image->stride + c];
    image_u8_destroy(image);
    return modules;
}

// Where the ray meets the heap, when nearer than limit: distance and normal.
bool intersectPile(const Stockpile &s, const Ray &ray, double limit, double &distance, Eigen::Vector3d &normal)
{
    const double k = s.height / (s.radius * s.radius);
    const Eigen::Vector2d p = ray.origin.head<2>() - s.centre;
    const Eigen::Vector2d d = ray.direction.head<2>();
    // origin.z + t dz = base + height - k |p + t d|^2
    const double a = k * d.squaredNorm();
    const double b = ray.direction.z() + 2.0 * k * p.dot(d);
    const double c = ray.origin.z() - s.base - s.height + k * p.squaredNorm();
    double roots[2];
    int count = 0;
    if (std::abs(a) < 1e-15) {
        if (b != 0.0)
            roots[count++] = -c / b;
    } else {
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0) {
            const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
            roots[count++] = q / a;
            if (q != 0.0)
                roots[count++] = c / q;
            if (count == 2 && roots[0] > roots[1])
                std::swap(roots[0], roots[1]);
        }
    }
    for (int r = 0; r < count; ++r) {
        const double t = roots[r];
        if (t <= 1e-9 || t >= limit)
            continue;
        const Eigen::Vector2d q = p + t * d;
        if (q.squaredNorm() > s.radius * s.radius)
            continue;
        distance = t;
        normal = Eigen::Vector3d(2.0 * k * q.x(), 2.0 * k * q.y(), 1.0).normalized();
        return true;
    }
    return false;
}

} // namespace

double Stockpile::volume() const
{
    return kPi * radius * radius * height / 2.0;
}

void World::addPad(const Eigen::Vector2d &centre, const Eigen::Vector2d &halfSize)
{
    Pad pad;
    pad.centre = centre;
    pad.halfSize = halfSize;
    pad.height = terrain.height(centre.x(), centre.y());
    pads.push_back(pad);
}

void World::addTarget(const std::string &name, const std::string &kind, int tagId, double size, double rotation,
                      const Eigen::Vector2d &centre)
{
    addPad(centre, Eigen::Vector2d::Constant(0.75 * size + 0.5));
    TargetTruth target;
    target.name = name;
    target.kind = kind;
    target.tagId = kind == "apriltag" ? tagId : -1;
    target.size = size;
    target.rotation = rotation;
    target.centre = Eigen::Vector3d(centre.x(), centre.y(), groundHeight(centre.x(), centre.y()));
    int width = 0;
    mBitmaps.push_back(kind == "apriltag" ? tagModules(tagId, width) : std::vector<std::uint8_t>());
    mBitmapWidth.push_back(width);
    targets.push_back(target);
}

void World::addBox(const std::string &name, const Eigen::Vector2d &centre, const Eigen::Vector3d &size,
                   const Colour &roof, const Colour &wall)
{
    addPad(centre, size.head<2>() / 2.0 + Eigen::Vector2d::Constant(1.5));
    const double base = pads.back().height;
    Box box;
    box.min = Eigen::Vector3d(centre.x() - size.x() / 2, centre.y() - size.y() / 2, base);
    box.max = Eigen::Vector3d(centre.x() + size.x() / 2, centre.y() + size.y() / 2, base + size.z());
    box.roof = roof;
    box.wall = wall;
    boxes.push_back(box);
    boxNames.push_back(name);
}

void World::addStockpile(const std::string &name, const Eigen::Vector2d &centre, double radius, double height)
{
    addPad(centre, Eigen::Vector2d::Constant(radius + 1.5));
    Stockpile pile;
    pile.name = name;
    pile.centre = centre;
    pile.radius = radius;
    pile.height = height;
    pile.base = pads.back().height;
    piles.push_back(pile);
}

double World::groundHeight(double x, double y) const
{
    double h = terrain.height(x, y);
    for (const Pad &pad : pads) {
        const double w = padWeight(pad, x, y);
        if (w > 0.0)
            h += w * (pad.height - h);
    }
    return h;
}

double World::slopeBound() const
{
    // grad((1 - w) t + w p) = (1 - w) grad t + (p - t) grad w, with
    // |grad w| <= 1.5 / margin and |p - t| at most the terrain's change
    // across the pad and its margin (pads do not overlap).
    const double terrainSlope = terrain.slopeBound();
    double extra = 0.0;
    for (const Pad &pad : pads) {
        const double reach = pad.halfSize.norm() + pad.margin;
        const double change = std::min(2.0 * std::abs(terrain.amplitude), terrainSlope * reach);
        extra = std::max(extra, change * 1.5 / pad.margin);
    }
    return terrainSlope + extra;
}

bool World::intersectGround(const Ray &ray, double limit, double &distance) const
{
    if (terrain.amplitude == 0.0 && pads.empty())
        return terrain.intersect(ray, limit, distance);
    double top = std::abs(terrain.amplitude);
    for (const Pad &pad : pads)
        top = std::max(top, std::abs(pad.height));
    return marchHeightField(
        ray, limit, [this](double x, double y) { return groundHeight(x, y); }, slopeBound(), top, distance);
}

bool World::trace(const Ray &ray, double limit, Hit &hit) const
{
    bool found = false;
    double distance;
    if (intersectGround(ray, limit, distance)) {
        limit = distance;
        hit.distance = distance;
        hit.kind = 0;
        found = true;
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        Eigen::Vector3d normal;
        if (intersectBox(boxes[i], ray.origin, ray.direction, limit, distance, normal)) {
            limit = distance;
            hit = {distance, normal, 1, static_cast<int>(i)};
            found = true;
        }
    }
    for (std::size_t i = 0; i < piles.size(); ++i) {
        Eigen::Vector3d normal;
        if (intersectPile(piles[i], ray, limit, distance, normal)) {
            limit = distance;
            hit = {distance, normal, 2, static_cast<int>(i)};
            found = true;
        }
    }
    if (found && hit.kind == 0) {
        const Eigen::Vector3d point = ray.origin + hit.distance * ray.direction;
        constexpr double h = 0.005;
        const double z = groundHeight(point.x(), point.y());
        const double gx = (groundHeight(point.x() + h, point.y()) - z) / h;
        const double gy = (groundHeight(point.x(), point.y() + h) - z) / h;
        hit.normal = Eigen::Vector3d(-gx, -gy, 1.0).normalized();
        hit.index = -1;
    }
    return found;
}

bool World::intersect(const Ray &ray, double maxDistance, double &distance) const
{
    Hit hit;
    if (!trace(ray, maxDistance, hit))
        return false;
    distance = hit.distance;
    return true;
}

bool World::targetAlbedo(double x, double y, double &value) const
{
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const TargetTruth &target = targets[i];
        const double half = target.size / 2.0;
        const double dx = x - target.centre.x();
        const double dy = y - target.centre.y();
        if (std::abs(dx) > 1.5 * half || std::abs(dy) > 1.5 * half)
            continue;
        // Target axes: u along the rotated east, v along the rotated north.
        const double c = std::cos(target.rotation * kDegree);
        const double s = std::sin(target.rotation * kDegree);
        const double u = c * dx + s * dy;
        const double v = -s * dx + c * dy;
        if (std::abs(u) > half || std::abs(v) > half)
            continue;
        bool dark = false;
        if (target.kind == "apriltag") {
            const int width = mBitmapWidth[i];
            // Row 0 of the bitmap is the top edge, towards +v.
            const int column = std::clamp(static_cast<int>(std::floor((u + half) / target.size * width)), 0, width - 1);
            const int row = std::clamp(static_cast<int>(std::floor((half - v) / target.size * width)), 0, width - 1);
            dark = mBitmaps[i][static_cast<std::size_t>(row * width + column)] < 128;
        } else if (target.kind == "circle") {
            dark = std::hypot(u, v) <= half / 2.0;
        } else if (target.kind == "bowtie") {
            dark = std::abs(u) > std::abs(v);
        } else if (target.kind == "checkerboard") {
            dark = u * v > 0.0;
        }
        value = dark ? kDark : kLight;
        return true;
    }
    return false;
}

Colour World::albedo(const Hit &hit, const Eigen::Vector3d &point) const
{
    switch (hit.kind) {
    case 1: {
        const Box &box = boxes[hit.index];
        const bool roof = hit.normal.z() > 0.5;
        const double u = roof ? point.x() : (std::abs(hit.normal.x()) > 0.5 ? point.y() : point.x());
        const double v = roof ? point.y() : point.z();
        return boxColour(box, point, hit.normal) * fineDetail(u + 100.0 * hit.index, v);
    }
    case 2: {
        const double grain = fractalNoise(point.x(), point.y(), 0.5, 4, 61);
        return Colour(0.58, 0.52, 0.45) * (0.7 + 0.6 * grain) * fineDetail(point.x(), point.y() + 7.0 * point.z());
    }
    default: {
        double value;
        if (targetAlbedo(point.x(), point.y(), value))
            return Colour::Constant(value);
        return groundColour(point.x(), point.y()) * fineDetail(point.x(), point.y());
    }
    }
}

bool World::albedoAlong(const Ray &ray, Colour &colour) const
{
    Hit hit;
    if (!trace(ray, std::numeric_limits<double>::infinity(), hit))
        return false;
    colour = albedo(hit, ray.origin + hit.distance * ray.direction);
    return true;
}

Colour World::radiance(const Ray &ray, double &distance) const
{
    Hit hit;
    distance = std::numeric_limits<double>::infinity();
    if (!trace(ray, std::numeric_limits<double>::infinity(), hit))
        return kSky;
    distance = hit.distance;
    const Eigen::Vector3d point = ray.origin + hit.distance * ray.direction;
    const double facing = std::max(0.0, hit.normal.dot(sun));
    bool shadowed = false;
    if (facing > 0.0) {
        // Only blocks and stockpiles cast shadows; the hills are gentle.
        const Ray toSun{point + 1e-6 * hit.normal, sun};
        for (std::size_t i = 0; i < boxes.size() && !shadowed; ++i) {
            double d;
            Eigen::Vector3d n;
            shadowed = intersectBox(boxes[i], toSun.origin, toSun.direction, 1e9, d, n);
        }
        for (std::size_t i = 0; i < piles.size() && !shadowed; ++i) {
            double d;
            Eigen::Vector3d n;
            shadowed = intersectPile(piles[i], toSun, 1e9, d, n);
        }
    }
    const double light = 0.45 + (shadowed ? 0.0 : 0.55 * facing);
    return albedo(hit, point) * light;
}

std::vector<VolumeTruth> World::volumes() const
{
    std::vector<VolumeTruth> list;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Eigen::Vector3d size = boxes[i].max - boxes[i].min;
        list.push_back({boxNames[i], size.x() * size.y() * size.z(), boxes[i].min.z(),
                        (boxes[i].min + boxes[i].max).head<2>() / 2.0});
    }
    for (const Stockpile &pile : piles)
        list.push_back({pile.name, pile.volume(), pile.base, pile.centre});
    return list;
}

} // namespace synthetic
