#pragma once

#include "core/Colormap.h"

#include <QString>

#include <utility>
#include <vector>

// One fixed colour of a step map at a position in [0, 1].
struct ColormapStep
{
    RgbColor color;
    double position = 0.0;

    ColormapStep() = default;
    ColormapStep(const RgbColor &stepColor, double stepPosition);
    // Takes the colour from a name "#RRGGBB" as QColor::setNamedColor reads it.
    ColormapStep(const QString &colorName, double stepPosition);
};

// The enclosing steps of a value: first the upper, then the lower step.
using ColormapStepPair = std::pair<ColormapStep, ColormapStep>;

// A map whose colour is interpolated between the fixed steps enclosing t.
class AbstractStepColormap : public AbstractColormap
{
public:
    RgbColor color(double t) const override;
    virtual ColormapStepPair enclosingSteps(double t) const = 0;
    virtual const std::vector<ColormapStep> &steps() const = 0;
};

// Returns the steps of a table that enclose t: first the upper, then the lower step.
// The table must not be empty.
ColormapStepPair enclosingStepsOf(const std::vector<ColormapStep> &table, double t);

// The step operations of a concrete map T over its table T::stepTable().
template<typename T>
class StepColormapBase : public AbstractStepColormap
{
public:
    ColormapStepPair enclosingSteps(double t) const override { return enclosingStepsOf(steps(), t); }
    const std::vector<ColormapStep> &steps() const override { return T::stepTable(); }
};

// Steps of the daytime background, in ascending position; built before main.
extern const std::vector<ColormapStep> daylightSteps;
// Steps of the dusk background, in ascending position; built before main.
extern const std::vector<ColormapStep> duskSteps;

// Background colours of a day sky.
class DaylightColormap : public StepColormapBase<DaylightColormap>
{
public:
    static const std::vector<ColormapStep> &stepTable() { return daylightSteps; }
};

// Background colours of a dusk sky.
class DuskColormap : public StepColormapBase<DuskColormap>
{
public:
    static const std::vector<ColormapStep> &stepTable() { return duskSteps; }
};
