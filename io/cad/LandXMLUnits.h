#pragma once

#include <QString>

// The linear units a LandXML document can declare, and the unit a document
// is written in.
namespace landxml {

struct DeclaredUnit
{
    // "Metric" or "Imperial".
    QString system;
    // The "linearUnit" value ("meter", "foot", "USSurveyFoot" ...).
    QString linearUnit;
    // Metres per unit.
    double factor = 1.0;
};

// The declared unit for a unit of factor metres, when LandXML has one with
// exactly that factor; otherwise the metre (coordinates are then written in metres).
DeclaredUnit unitForFactor(double factor);

// The factor of a declared "linearUnit"; 0 when the name is unknown.
double factorOfLinearUnit(const QString &linearUnit);

} // namespace landxml
