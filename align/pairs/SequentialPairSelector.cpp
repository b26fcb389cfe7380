#include "align/pairs/SequentialPairSelector.h"

#include "model/HolmvarenImageSet.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <map>

namespace {

struct CaptureEntry
{
    unsigned long id = 0;
    QString path;
    QDateTime time; // invalid: no capture time
};

QDateTime captureTime(const ImageMetadata &record)
{
    const auto &info = record.info();
    if (!info)
        return {};
    if (info->original_datetime.isValid())
        return info->original_datetime;
    if (info->change_datetime.isValid())
        return info->change_datetime;
    return {};
}

// Numeric-aware comparison in the default locale. Qt compares plainly (no
// numeric mode) in the C locale, which a headless run often has; English
// rules keep "2" before "10" there.
QCollator naturalCollator()
{
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator{locale};
    collator.setNumericMode(true);
    return collator;
}

} // namespace

AbstractPairSelector::PairList SequentialPairSelector::getPairs(const HolmvarenImageSet *imageSet,
                                                                Approximator::Proxy * /*proxy*/) const
{
    std::map<Bundle::Id, std::vector<CaptureEntry>> groups; // by intrinsic id
    for (const auto &entry : imageSet->bundle()->views) {
        const auto record = imageSet->imageMetadata(entry.first);
        if (!record->isEnabled())
            continue;
        const Bundle::View &view = entry.second;
        groups[view.id_intrinsic].push_back({view.id_view, view.image_path, captureTime(*record)});
    }

    QCollator collator = naturalCollator();
    const auto before = [&collator](const CaptureEntry &a, const CaptureEntry &b) {
        if (a.time.isValid() != b.time.isValid())
            return a.time.isValid();
        if (a.time.isValid() && a.time != b.time)
            return a.time < b.time;
        const int order = collator.compare(a.path, b.path);
        if (order != 0)
            return order < 0;
        return a.id < b.id;
    };

    std::vector<std::vector<unsigned long>> ordered;
    for (auto &group : groups) {
        std::sort(group.second.begin(), group.second.end(), before);
        std::vector<unsigned long> ids;
        for (const auto &entry : group.second)
            ids.push_back(entry.id);
        ordered.push_back(std::move(ids));
    }

    PairList pairs;
    for (std::size_t g = 0; g < ordered.size(); ++g) {
        const auto &group = ordered[g];
        const std::size_t n = group.size();
        for (std::size_t u = 0; u < n; ++u) {
            // Neighbour count compared without overflow for huge counts.
            const std::size_t last = mNeighbours >= n - 1 - u ? n - 1 : u + mNeighbours;
            for (std::size_t i = u + 1; i <= last; ++i)
                pairs.emplace_back(group[u], group[i]);
        }
        for (std::size_t h = g + 1; h < ordered.size(); ++h)
            for (unsigned long a : group)
                for (unsigned long b : ordered[h])
                    pairs.emplace_back(a, b);
    }
    return pairs;
}
