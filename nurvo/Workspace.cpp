#include "nurvo/Workspace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string withExtension(const std::string &base, const std::string &extension)
{
    if (extension.empty() || extension.front() == '.')
        return base + extension;
    return base + "." + extension;
}

std::string stem(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Returns the integer part of n x factor with the product kept in extended
// precision, so that 1000 x 0.999 gives 998.
std::size_t quantileIndex(std::size_t n, double factor)
{
    return static_cast<std::size_t>(static_cast<long double>(n) * static_cast<long double>(factor));
}

} // namespace

std::string Workspace::imagePath(std::int32_t view) const
{
    return joinPath(imageFolder, views[view].imageName);
}

std::string Workspace::mapPath(std::int32_t view, const std::string &name, bool geometric,
                               const std::string &extension) const
{
    const std::string base = std::to_string(view) + "_" + stem(views[view].imageName) + "_" + name + "_" +
                             (geometric ? "geometric" : "photometric");
    return joinPath(workingFolder, withExtension(base, extension));
}

std::string Workspace::depthMapPath(std::int32_t view, bool geometric, bool filtered) const
{
    return mapPath(view, filtered ? "depth_filtered" : "depth", geometric, "bin");
}

std::string Workspace::maskPath(std::int32_t view, bool geometric) const
{
    return mapPath(view, "mask", geometric, "bin");
}

std::string Workspace::normalMapPath(std::int32_t view, bool geometric) const
{
    return mapPath(view, "normal", geometric, "bin");
}

bool Workspace::depthRange(std::int32_t view, float &depthMin, float &depthMax) const
{
    depthMin = views[view].depthMin;
    depthMax = views[view].depthMax;
    return depthMin > 0.f && depthMax > depthMin && std::abs(depthMax) <= std::numeric_limits<float>::max();
}

bool Workspace::sourceViews(std::int32_t view, std::vector<std::int32_t> &sources) const
{
    sources = views[view].srcViews;
    return !sources.empty();
}

bool Workspace::computeBounds(Eigen::Vector3f &minimum, Eigen::Vector3f &maximum) const
{
    const float big = std::numeric_limits<float>::max();
    minimum.setConstant(big);
    maximum.setConstant(-big);
    if (points.empty())
        return false;
    const std::size_t n = points.size();
    const std::size_t low = quantileIndex(n, 0.001);
    const std::size_t high = std::max(low, std::min(quantileIndex(n, 0.999), n - 1));
    std::vector<float> values(n);
    for (int axis = 0; axis < 3; ++axis) {
        for (std::size_t i = 0; i < n; ++i)
            values[i] = points[i].position[axis];
        std::nth_element(values.begin(), values.begin() + low, values.end());
        minimum[axis] = values[low];
        std::nth_element(values.begin() + low, values.begin() + high, values.end());
        maximum[axis] = values[high];
    }
    const Eigen::Vector3f margin = (maximum - minimum) * 0.01f;
    minimum -= margin;
    maximum += margin;
    return true;
}
