#pragma once

#include <QString>

#include <vector>

// One row of a unit symbol table.
struct UnitTableEntry
{
    QString name;
    QString symbol;
    // Metres per unit (linear table) or radians per unit (angular table).
    double factor;
};

// The 47 linear units, built once; kept until exit.
const std::vector<UnitTableEntry> &linearUnitTable();
// The 10 angular units, built once; kept until exit.
const std::vector<UnitTableEntry> &angularUnitTable();

// Returns the first entry whose factor matches within a relative 1e-12, or
// null (NaN and 0 match nothing).
const UnitTableEntry *findLinearUnit(double metresPerUnit);
const UnitTableEntry *findAngularUnit(double radiansPerUnit);
