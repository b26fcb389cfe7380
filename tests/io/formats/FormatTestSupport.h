#pragma once

#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/LoadSaveFormat.h"
#include "tests/common/TestHelpers.h"

#include <QString>

#include <clocale>
#include <cstring>
#include <string>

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

// The little-endian value of type T at offset in bytes.
template <typename T> T valueAt(const QByteArray &bytes, int offset)
{
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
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

// Switches the process to the German locale (decimal comma) for its
// lifetime, compiling it with localedef into a temporary folder when the
// system has not installed it. isActive() is false when neither works.
class GermanLocale
{
public:
    GermanLocale() : mPrevious(std::setlocale(LC_ALL, nullptr))
    {
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            const QString localedef = findTool(QStringLiteral("localedef"));
            const QString target = mFolder.filePath(QStringLiteral("de_DE.UTF-8"));
            if (!localedef.isEmpty() && runTool(localedef, {"-i", "de_DE", "-f", "UTF-8", target}) >= 0) {
                qputenv("LOCPATH", mFolder.path().toLocal8Bit());
                std::setlocale(LC_ALL, "de_DE.UTF-8");
            }
        }
        mActive = std::string(std::localeconv()->decimal_point) == ",";
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, mPrevious.c_str());
        qunsetenv("LOCPATH");
    }
    GermanLocale(const GermanLocale &) = delete;
    GermanLocale &operator=(const GermanLocale &) = delete;

    bool isActive() const { return mActive; }

private:
    std::string mPrevious;
    TempDir mFolder;
    bool mActive = false;
};

} // namespace korvenda::test
