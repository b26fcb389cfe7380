#include "io/cad/LandXMLUnits.h"

namespace {

struct Row
{
    const char *system;
    const char *name;
    double factor;
};

const Row rows[] = {
    {"Metric", "meter", 1.0},
    {"Metric", "kilometer", 1000.0},
    {"Metric", "centimeter", 0.01},
    {"Metric", "millimeter", 0.001},
    {"Imperial", "foot", 0.3048},
    {"Imperial", "USSurveyFoot", 1200.0 / 3937.0},
    {"Imperial", "inch", 0.0254},
    {"Imperial", "mile", 1609.344},
};

} // namespace

landxml::DeclaredUnit landxml::unitForFactor(double factor)
{
    for (const Row &row : rows) {
        if (row.factor == factor)
            return {QLatin1String(row.system), QLatin1String(row.name), row.factor};
    }
    return {QStringLiteral("Metric"), QStringLiteral("meter"), 1.0};
}

double landxml::factorOfLinearUnit(const QString &linearUnit)
{
    for (const Row &row : rows) {
        if (linearUnit == QLatin1String(row.name))
            return row.factor;
    }
    return 0.0;
}
