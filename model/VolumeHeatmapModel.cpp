#include "model/VolumeHeatmapModel.h"

#include "model/HolmvarenProject.h"

#include <algorithm>
#include <limits>

#include <QColor>

namespace {

constexpr double Highest = std::numeric_limits<double>::max();
constexpr double Lowest = std::numeric_limits<double>::lowest();

void resetRange(VolumeHeatmapModel::Entry &entry)
{
    entry.rangeMinimum = Highest;
    entry.rangeMaximum = Lowest;
    entry.minimum = Highest;
    entry.maximum = Lowest;
}

VolumeHeatmapModel::Entry initialEntry(Qt::GlobalColor minimumColor, Qt::GlobalColor maximumColor)
{
    VolumeHeatmapModel::Entry entry{};
    resetRange(entry);
    entry.minimumColor = QColor(minimumColor).rgb();
    entry.maximumColor = QColor(maximumColor).rgb();
    return entry;
}

double clampInto(double value, const VolumeHeatmapModel::Entry &range)
{
    return std::max(range.rangeMinimum, std::min(value, range.rangeMaximum));
}

bool isDegenerate(const VolumeHeatmapModel::Entry &entry)
{
    return entry.rangeMinimum == entry.rangeMaximum;
}

// Field by field, NaN counting as different.
bool sameEntry(const VolumeHeatmapModel::Entry &a, const VolumeHeatmapModel::Entry &b)
{
    return a.rangeMinimum == b.rangeMinimum && a.rangeMaximum == b.rangeMaximum && a.minimum == b.minimum &&
           a.maximum == b.maximum && a.minimumColor == b.minimumColor && a.maximumColor == b.maximumColor;
}

} // namespace

VolumeHeatmapModel::VolumeHeatmapModel(std::shared_ptr<HolmvarenProject> project, QObject *parent)
    : QObject(parent)
    , mProject(std::move(project))
{
    mEntries[Fill] = initialEntry(Qt::yellow, Qt::red);
    mEntries[Cut] = initialEntry(Qt::cyan, Qt::blue);
    connect(mProject.get(), &HolmvarenProject::volumesRenderedChanged, this, &VolumeHeatmapModel::recompute);
    recompute(false);
}

VolumeHeatmapModel::~VolumeHeatmapModel() = default;

bool VolumeHeatmapModel::isValid(int type) const
{
    const Entry &entry = mEntries.at(type);
    return entry.rangeMinimum >= 0.0 && entry.rangeMaximum >= 0.0 && entry.rangeMinimum <= entry.rangeMaximum;
}

bool VolumeHeatmapModel::computeRanges(const HolmvarenProject &project, Ranges &ranges)
{
    const auto volumes = project.renderedVolumes();
    if (volumes.empty())
        return false;
    double zMin = Highest;
    double zMax = Lowest;
    for (const auto &volume : volumes) {
        Eigen::Vector3d low = Eigen::Vector3d::Zero();
        Eigen::Vector3d high = Eigen::Vector3d::Zero();
        if (volume->meshDiff)
            volume->meshDiff->boundingBox(low, high);
        zMin = std::min(zMin, low.z());
        zMax = std::max(zMax, high.z());
    }
    Entry &fill = ranges.at(Fill);
    Entry &cut = ranges.at(Cut);
    fill.rangeMinimum = std::max(zMin, 0.0);
    fill.rangeMaximum = std::max(zMax, 0.0);
    cut.rangeMinimum = std::abs(std::min(zMax, 0.0));
    cut.rangeMaximum = std::abs(std::min(zMin, 0.0));
    return true;
}

void VolumeHeatmapModel::recompute(bool preferLower)
{
    const Ranges old = mEntries;
    for (auto &[type, entry] : mEntries)
        resetRange(entry);
    if (computeRanges(*mProject, mEntries)) {
        for (auto &[type, entry] : mEntries) {
            const Entry &before = old.at(type);
            const bool oldEmpty = before.rangeMinimum > before.rangeMaximum;
            const double startMinimum = !isDegenerate(entry) && oldEmpty ? 0.02 : before.minimum;
            const double startMaximum = !isDegenerate(entry) && oldEmpty ? entry.rangeMaximum : before.maximum;
            entry.minimum = clampInto(startMinimum, entry);
            entry.maximum = before.rangeMaximum == startMaximum ? entry.rangeMaximum : clampInto(startMaximum, entry);
        }
        Entry &fill = mEntries.at(Fill);
        Entry &cut = mEntries.at(Cut);
        if (mLinked && !isDegenerate(fill) && !isDegenerate(cut)) {
            const double m = preferLower ? std::min(fill.minimum, cut.minimum) : std::max(fill.minimum, cut.minimum);
            for (Entry *entry : {&cut, &fill}) {
                entry->minimum = clampInto(m, *entry);
                entry->maximum = std::max(entry->maximum, entry->minimum);
            }
        }
    }
    if (preferLower || !sameEntry(old.at(Fill), mEntries.at(Fill)) || !sameEntry(old.at(Cut), mEntries.at(Cut)))
        Q_EMIT dataChanged();
}

bool VolumeHeatmapModel::setMinimum(int type, double value)
{
    Entry &entry = mEntries.at(type);
    if (entry.minimum == value)
        return false;
    entry.minimum = value;
    entry.maximum = std::max(entry.maximum, value);
    if (mLinked) {
        Entry &other = mEntries.at(OppositeType(type));
        other.minimum = std::min(value, other.rangeMaximum);
        other.maximum = std::max(other.maximum, other.minimum);
    }
    Q_EMIT dataChanged();
    return true;
}

bool VolumeHeatmapModel::setMaximum(int type, double value)
{
    Entry &entry = mEntries.at(type);
    if (entry.maximum == value)
        return false;
    entry.maximum = value;
    if (entry.minimum > value)
        setMinimum(type, value);
    else
        Q_EMIT dataChanged();
    return true;
}

void VolumeHeatmapModel::setMinimumColor(int type, QRgb rgb)
{
    setColor(&Entry::minimumColor, type, rgb);
}

void VolumeHeatmapModel::setMaximumColor(int type, QRgb rgb)
{
    setColor(&Entry::maximumColor, type, rgb);
}

void VolumeHeatmapModel::setColor(QRgb Entry::*field, int type, QRgb rgb)
{
    QRgb &color = mEntries.at(type).*field;
    if (color == rgb)
        return;
    color = rgb;
    Q_EMIT colorChanged();
}

void VolumeHeatmapModel::setLinked(bool linked)
{
    if (mLinked == linked)
        return;
    mLinked = linked;
    recompute(true);
}
