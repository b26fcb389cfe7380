#pragma once

#include "crs/CsHandler.h"
#include "model/HolmvarenPointCloud.h"
#include "model/LoadSaveFormat.h"

#include <QDir>
#include <QString>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <random>

namespace korvenda::bench {

// A cloud of n random points with colours, far from the origin (500000, 5000000, 300).
inline HolmvarenPointCloud::Ptr makeColouredCloud(std::size_t n)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin({500000, 5000000, 300});
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-500.0f, 500.0f);
    std::vector<PointXYZRGBL> &points = *cloud->points();
    points.resize(n);
    for (PointXYZRGBL &point : points) {
        point.x = position(random);
        point.y = position(random);
        point.z = position(random) / 10;
        point.red = static_cast<std::uint8_t>(random());
        point.green = static_cast<std::uint8_t>(random());
        point.blue = static_cast<std::uint8_t>(random());
    }
    return cloud;
}

// The file named by the environment variable (a peer script reads it afterwards), else
// fallbackName in the temporary folder.
inline QString benchmarkFile(const char *variable, const QString &fallbackName)
{
    const char *path = std::getenv(variable);
    return path ? QString::fromLocal8Bit(path) : QDir::temp().filePath(fallbackName);
}

inline LoadSaveOptions optionsFor(const QString &path)
{
    LoadSaveOptions options;
    options.fileName = path;
    options.csHandler = std::make_shared<CsHandler>(CsHandler::defaultHandler());
    return options;
}

// The peak resident memory of the process so far, in MB.
inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace korvenda::bench
