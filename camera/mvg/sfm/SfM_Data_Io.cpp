#include "camera/mvg/sfm/SfM_Data_Io.h"

#include "camera/mvg/sfm/SfM_Data_Json.h"
#include "camera/mvg/system/SaveFile.h"

#include <Eigen/Core>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <vector>

namespace mvg::sfm {

namespace {

struct ColouredPoint
{
    Eigen::Vector3d X;
    unsigned char rgb[3];
};

// Whether path ends in suffix (lower case), in any case.
bool hasSuffix(const std::string &path, const std::string &suffix)
{
    if (path.size() < suffix.size())
        return false;
    std::string end = path.substr(path.size() - suffix.size());
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == suffix;
}

std::vector<ColouredPoint> collectPoints(const SfM_Data &scene, ESfM_Data parts)
{
    std::vector<ColouredPoint> points;
    const auto add = [&points](const Eigen::Vector3d &X, unsigned char r, unsigned char g, unsigned char b) {
        if (X.allFinite())
            points.push_back({X, {r, g, b}});
    };
    if (parts & EXTRINSICS)
        for (const auto &pose : scene.poses)
            add(pose.second.center(), 0, 255, 0);
    if (parts & STRUCTURE)
        for (const auto &landmark : scene.structure)
            add(landmark.second.X, 255, 255, 255);
    if (parts & CONTROL_POINTS)
        for (const auto &landmark : scene.control_points)
            add(landmark.second.X, 255, 0, 0);
    return points;
}

std::string plyHeader(std::size_t vertexCount)
{
    return "ply\n"
           "format ascii 1.0\n"
           "element vertex " +
           std::to_string(vertexCount) +
           "\n"
           "property double x\n"
           "property double y\n"
           "property double z\n"
           "property uchar red\n"
           "property uchar green\n"
           "property uchar blue\n"
           "end_header\n";
}

// Shortest text that reads back to the same double, whatever the C locale.
void appendNumber(std::string &line, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    line.append(buffer, result.ptr);
}

void appendVertex(std::string &out, const ColouredPoint &point)
{
    for (int k = 0; k < 3; ++k) {
        appendNumber(out, point.X[k]);
        out += ' ';
    }
    out += std::to_string(point.rgb[0]) + ' ' + std::to_string(point.rgb[1]) + ' ' + std::to_string(point.rgb[2]) + '\n';
}

} // namespace

bool Save(const SfM_Data &scene, const std::string &path, ESfM_Data parts)
{
    if (hasSuffix(path, ".json"))
        return SaveJson(scene, path, parts);
    if (!hasSuffix(path, ".ply"))
        return false;
    try {
        const std::vector<ColouredPoint> points = collectPoints(scene, parts);
        system::SaveFile file(path);
        file.write(plyHeader(points.size()));
        std::string chunk;
        for (const ColouredPoint &point : points) {
            appendVertex(chunk, point);
            if (chunk.size() > (1 << 16)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        return file.commit();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace mvg::sfm
