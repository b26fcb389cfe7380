#include "model/HolmvarenTrajectoryRecord.h"

#include "model/HolmvarenTrajectory.h"
#include "model/RenderedObjectRecord.h"

#include <utility>
#include <vector>

namespace HolmvarenAvro {

void encodeTrajectory(avro::Encoder &e, const HolmvarenTrajectory &trajectory)
{
    encodeRenderedObject(e, trajectory);
    e.arrayStart();
    const std::vector<HolmvarenTrajectory::Point> &points = trajectory.points();
    if (!points.empty()) {
        e.setItemCount(points.size());
        for (const HolmvarenTrajectory::Point &p : points) {
            e.startItem();
            e.encodeDouble(p.time);
            e.encodeDouble(p.x);
            e.encodeDouble(p.y);
            e.encodeDouble(p.z);
        }
    }
    e.arrayEnd();
    e.encodeBool(trajectory.timeIsRelative());
}

void decodeTrajectory(avro::Decoder &d, HolmvarenTrajectory &trajectory)
{
    struct Named : HolmvarenRenderedObject
    {
    } header;
    decodeRenderedObject(d, header);
    // No reservation from the block counts: each item must arrive before it is kept.
    std::vector<HolmvarenTrajectory::Point> points;
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (std::size_t i = 0; i < n; ++i) {
            HolmvarenTrajectory::Point p;
            p.time = d.decodeDouble();
            p.x = d.decodeDouble();
            p.y = d.decodeDouble();
            p.z = d.decodeDouble();
            points.push_back(p);
        }
    }
    const bool relative = d.decodeBool();

    trajectory.name = header.name;
    trajectory.rendered = header.rendered;
    trajectory.points() = std::move(points);
    trajectory.setTimeIsRelativeValue(relative);
}

} // namespace HolmvarenAvro
