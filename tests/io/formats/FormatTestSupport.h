#pragma once

#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/LoadSaveFormat.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvenda::test {

inline PointXYZRGBL pointAt(float x, float y, float z, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0)
{
    PointXYZRGBL point;
    point.x = x;
    point.y = y;
    point.z = z;
    point.red = r;
    point.green = g;
    point.blue = b;
    return point;
}

template <typename Cloud> std::shared_ptr<Cloud> makeCloud(const Origin &origin, const std::vector<PointXYZRGBL> &points)
{
    auto cloud = std::make_shared<Cloud>();
    cloud->setOrigin(origin);
    for (const PointXYZRGBL &point : points)
        cloud->addPoint(point, false);
    cloud->resetHistory();
    return cloud;
}

inline HolmvarenMesh::Ptr makeMesh(const Origin &origin, const std::vector<PointXYZRGBL> &points,
                                   const std::vector<HolmvarenMesh::Triangle> &triangles)
{
    HolmvarenMesh::Ptr mesh = makeCloud<HolmvarenMesh>(origin, points);
    mesh->triangles() = triangles;
    return mesh;
}

// The options of one call: metres unless another handler is given.
inline LoadSaveOptions optionsFor(const QString &path, Approximator::Proxy *progress = nullptr,
                                  const CsHandler &handler = CsHandler::defaultHandler())
{
    LoadSaveOptions options;
    options.fileName = path;
    options.progress = progress;
    options.csHandler = std::make_shared<CsHandler>(handler);
    return options;
}

// Loads path with a new Format into a new object as the loading callers do
// (edit history reset afterwards). Without result, expects success.
template <typename Format, typename T = typename Format::Object>
std::shared_ptr<T> loadWith(const QString &path, LoadSaveResult *result = nullptr,
                            const CsHandler &handler = CsHandler::defaultHandler())
{
    auto object = std::make_shared<T>();
    LoadSaveOptions options = optionsFor(path, nullptr, handler);
    const LoadSaveResult got = Format().load(options, object);
    object->resetHistory();
    if (result)
        *result = got;
    else
        EXPECT_EQ(got.code, 1) << got.messages.join(" ").toStdString();
    return object;
}

} // namespace korvenda::test
