#include "model/ContourLinesRecord.h"

#include "io/base/ValueCodecs.h"
#include "model/HolmvarenContourLines.h"
#include "model/RecordSupport.h"
#include "model/RenderedObjectRecord.h"

#include <algorithm>

namespace HolmvarenAvro {
namespace {

template <typename List, typename Write> void encodeList(avro::Encoder &e, const List &items, Write write)
{
    e.arrayStart();
    if (!items.isEmpty()) {
        e.setItemCount(std::size_t(items.size()));
        for (const auto &item : items) {
            e.startItem();
            write(item);
        }
    }
    e.arrayEnd();
}

// Appends the items of an array, each made by read; reserves no more than is trusted.
template <typename T, typename Read> void decodeList(avro::Decoder &d, QList<T> &items, Read read)
{
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        const std::size_t total = checkedCount(std::size_t(items.size()), n);
        items.reserve(int(std::min<std::size_t>(total, std::size_t(items.size()) + (1u << 20))));
        for (std::size_t i = 0; i < n; ++i)
            items.append(read());
    }
}

} // namespace

void encodeContourLines(avro::Encoder &e, const HolmvarenContourLines &lines)
{
    encodeRenderedObject(e, lines);
    encodeVector3d(e, lines.origin());
    e.encodeDouble(lines.equidistance());
    const HolmvarenContourLines::LineMap &levels = lines.lines();
    e.arrayStart();
    if (!levels.isEmpty()) {
        e.setItemCount(std::size_t(levels.size()));
        for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
            e.startItem();
            e.encodeInt(it.key());
            encodeList(e, it.value(), [&](const HolmvarenContourLines::Polyline &polyline) {
                encodeList(e, polyline, [&](const HolmvarenContourLines::Point &p) { encodeVector3f(e, p); });
            });
        }
    }
    e.arrayEnd();
}

void decodeContourLines(avro::Decoder &d, HolmvarenContourLines &lines)
{
    decodeRenderedObject(d, lines);
    Eigen::Vector3d origin;
    decodeVector3d(d, origin);
    lines.setOrigin(origin);
    lines.setEquidistance(d.decodeDouble());
    HolmvarenContourLines::LineMap levels;
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (std::size_t i = 0; i < n; ++i) {
            QList<HolmvarenContourLines::Polyline> &polylines = levels[d.decodeInt()];
            polylines.clear();
            decodeList(d, polylines, [&] {
                HolmvarenContourLines::Polyline polyline;
                decodeList(d, polyline, [&] {
                    HolmvarenContourLines::Point p;
                    decodeVector3f(d, p);
                    return p;
                });
                return polyline;
            });
        }
    }
    lines.setLines(levels);
}

} // namespace HolmvarenAvro
