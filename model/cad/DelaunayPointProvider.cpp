#include "model/cad/DelaunayPointProvider.h"

#include "model/cad/CadTinCollector.h"

DelaunayPointProvider::DelaunayPointProvider(const HolmvarenGeometryData &drawing, const std::set<int> &layers)
{
    const CadTinCollector collector(drawing, layers);
    mPoints.reserve(collector.points().size());
    for (const CadTinCollector::Point &p : collector.points()) {
        PointXYZRGBL record;
        record.x = p.x;
        record.y = p.y;
        record.z = p.z;
        record.w = 1.0f;
        record.red = std::uint8_t(qRed(p.colour));
        record.green = std::uint8_t(qGreen(p.colour));
        record.blue = std::uint8_t(qBlue(p.colour));
        record.alpha = 255;
        mPoints.push_back(record);
    }
    // Keys index the points directly.
    const std::vector<std::pair<CadTinCollector::Key, CadTinCollector::Key>> segments = collector.segments();
    mSegments.assign(segments.begin(), segments.end());
}
