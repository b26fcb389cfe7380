#pragma once

#include "model/HolmvarenCloud.h"
#include "model/HolmvarenPointCloud.h"

#include <cstring>
#include <memory>
#include <vector>

#include <QObject>

namespace korvenda::test {

inline PointXYZRGBL makePoint(float x, float y = 0.0f, float z = 0.0f)
{
    PointXYZRGBL p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Fills cloud with n points at x = 0 .. n-1 and resets its history.
inline void fillLine(HolmvarenCloud &cloud, int n)
{
    for (int i = 0; i < n; ++i)
        cloud.addPoint(makePoint(float(i)), false);
    cloud.resetHistory();
}

// A new cloud of copies of points, relative to origin, with one history state.
inline HolmvarenPointCloud::Ptr cloudOf(const std::vector<PointXYZRGBL> &points, const Origin &origin = {})
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(origin);
    for (const PointXYZRGBL &p : points)
        cloud->addPoint(p, false);
    cloud->resetHistory();
    return cloud;
}

// Records every cloudModelChanged emission of a cloud.
class ChangeRecorder
{
public:
    explicit ChangeRecorder(HolmvarenCloud &cloud)
    {
        QObject::connect(&cloud, &HolmvarenCloud::cloudModelChanged,
                         [this](HolmvarenCloud::ChangeTypes change) { changes.push_back(int(change)); });
    }
    std::vector<int> changes;
};

// The record without its history step byte, for comparing points across states.
inline std::vector<unsigned char> recordBytes(PointXYZRGBL p)
{
    p.setHistoryStep(0);
    std::vector<unsigned char> bytes(sizeof(PointXYZRGBL));
    std::memcpy(bytes.data(), &p, sizeof(PointXYZRGBL));
    return bytes;
}

} // namespace korvenda::test
