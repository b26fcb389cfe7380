#pragma once

#include <map>
#include <memory>

#include <QObject>
#include <QRgb>

class HolmvarenProject;

// The shared state of a project's cut/fill heat map: per class (0 fill,
// 1 cut) the range of magnitudes in the rendered volumes' difference meshes,
// the part of it mapped onto the colour ramp (minimum, maximum, in metres)
// and the ramp's end colours, plus a flag tying the two minima together.
// GUI thread only. Every per-class call throws std::out_of_range ("map::at")
// for a type other than 0 or 1, before anything changes.
class VolumeHeatmapModel : public QObject
{
    Q_OBJECT

public:
    enum Type { Fill = 0, Cut = 1 };

    struct Entry
    {
        double rangeMinimum;
        double rangeMaximum;
        double minimum;
        double maximum;
        QRgb minimumColor;
        QRgb maximumColor;
    };
    // Always the keys 0 (fill) and 1 (cut). Readers such as the heat-map
    // generator copy it.
    using Ranges = std::map<int, Entry>;

    static int OppositeType(int type) { return type == Fill ? Cut : Fill; }

    // Keeps project for its lifetime, recomputes on its volumesRenderedChanged
    // (the flag as preferLower), and once now.
    explicit VolumeHeatmapModel(std::shared_ptr<HolmvarenProject> project, QObject *parent = nullptr);
    ~VolumeHeatmapModel() override;

    double rangeMinimum(int type) const { return mEntries.at(type).rangeMinimum; }
    double rangeMaximum(int type) const { return mEntries.at(type).rangeMaximum; }
    double minimum(int type) const { return mEntries.at(type).minimum; }
    double maximum(int type) const { return mEntries.at(type).maximum; }
    QRgb minimumColor(int type) const { return mEntries.at(type).minimumColor; }
    QRgb maximumColor(int type) const { return mEntries.at(type).maximumColor; }
    // The fields of a type's record in a copy of the ranges; throw std::out_of_range when missing.
    static double minimum(const Ranges &ranges, int type) { return ranges.at(type).minimum; }
    static double maximum(const Ranges &ranges, int type) { return ranges.at(type).maximum; }
    static QRgb minimumColor(const Ranges &ranges, int type) { return ranges.at(type).minimumColor; }
    static QRgb maximumColor(const Ranges &ranges, int type) { return ranges.at(type).maximumColor; }

    // Non-negative range with minimum <= maximum (false with NaN).
    bool isValid(int type) const;
    bool isAnyValid() const { return isValid(Fill) || isValid(Cut); }
    bool isLinked() const { return mLinked; }
    const Ranges &entries() const { return mEntries; }
    const Ranges &ranges() const { return mEntries; }

    // Sets the minimum (not clamped) and raises the maximum to it; when
    // linked, the other class follows within its range. Emits dataChanged once
    // and returns true, or returns false when the value is the current one.
    bool setMinimum(int type, double value);
    // Sets the maximum; a minimum above it is lowered through setMinimum.
    // Emits dataChanged once; false when the value is the current one.
    bool setMaximum(int type, double value);
    // Emit colorChanged when the value differs.
    void setMinimumColor(int type, QRgb rgb);
    void setMaximumColor(int type, QRgb rgb);
    // When the value differs, stores it and recomputes preferring the lower minimum.
    void setLinked(bool linked);

    // Writes the fill and cut ranges of the project's rendered volumes into
    // ranges; returns false (writing nothing) when none is rendered.
    static bool computeRanges(const HolmvarenProject &project, Ranges &ranges);

public slots:
    // Re-reads the ranges and fits the minima and maxima into them; with
    // preferLower always emits dataChanged, otherwise only on a change.
    void recompute(bool preferLower);

signals:
    void dataChanged();
    void colorChanged();

private:
    void setColor(QRgb Entry::*field, int type, QRgb rgb);

    std::shared_ptr<HolmvarenProject> mProject;
    Ranges mEntries;
    bool mLinked = true;
};
