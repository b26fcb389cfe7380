#include "core/StepColormap.h"

#include <QColor>
#include <QtGlobal>

ColormapStep::ColormapStep(const RgbColor &stepColor, double stepPosition)
    : color(stepColor)
    , position(stepPosition)
{
}

ColormapStep::ColormapStep(const QString &colorName, double stepPosition)
    : position(stepPosition)
{
    QColor parsed;
    parsed.setNamedColor(colorName);
    color = qRgbToRgb(parsed.rgb());
}

ColormapStepPair enclosingStepsOf(const std::vector<ColormapStep> &table, double t)
{
    ColormapStep lower(table.front().color, 0.0);
    ColormapStep upper(table.back().color, 1.0);
    for (const ColormapStep &step : table) {
        const double p = step.position;
        if (t >= p && (p >= lower.position || qFuzzyCompare(p, lower.position)))
            lower = step;
        else if (t <= p && (p <= upper.position || qFuzzyCompare(p, upper.position)))
            upper = step;
    }
    return {upper, lower};
}

RgbColor AbstractStepColormap::color(double t) const
{
    const auto [upper, lower] = enclosingSteps(t);
    float a = 1.0f;
    if (!qFuzzyCompare(upper.position, lower.position))
        a = static_cast<float>((t - lower.position) / (upper.position - lower.position));
    const auto mix = [a](std::uint8_t low, std::uint8_t high) {
        return (1.0f - a) * (static_cast<float>(low) / 255.0f) + a * (static_cast<float>(high) / 255.0f);
    };
    return makeRgbF(mix(lower.color.red, upper.color.red), mix(lower.color.green, upper.color.green),
                    mix(lower.color.blue, upper.color.blue));
}

const std::vector<ColormapStep> daylightSteps = {
    {QStringLiteral("#7D8587"), 0.0}, {QStringLiteral("#A7B7BD"), 0.3}, {QStringLiteral("#A3D7FF"), 0.4},
    {QStringLiteral("#75B6FF"), 0.5}, {QStringLiteral("#3977C4"), 1.0},
};

const std::vector<ColormapStep> duskSteps = {
    {QStringLiteral("#504E57"), 0.0}, {QStringLiteral("#6B656E"), 0.3},  {QStringLiteral("#A79599"), 0.4},
    {QStringLiteral("#A0B3D2"), 0.5}, {QStringLiteral("#96C9FF"), 0.85}, {QStringLiteral("#96C9FF"), 1.0},
};
