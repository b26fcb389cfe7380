#pragma once

#include "crs/HolmvarenCRSOperation.h"

#include <array>
#include <functional>
#include <vector>

// Applies one operation to points (x, y, z, t), optionally normalising the
// input or output to east, north, up in metres and degrees. A transformer and
// its copies share one PROJ context: use them from one thread at a time.
class HolmvarenCRS::Transformer
{
public:
    using Point = std::array<double, 4>;
    using Step = std::function<void(Point &)>;

    // The recipe of a transformer: an operation and which sides to normalise.
    struct OpNorm
    {
        enum UnitConversion : int {
            // Divide by the unit factors: metres or degrees into axis units.
            FromNormalized = 0,
            // Multiply: axis units into metres or degrees.
            ToNormalized = 1,
        };

        OpNorm() = default;
        explicit OpNorm(const Operation &operation) : operation(operation) {}

        Operation operation;
        // Input is east, north, up: swap and flip it into the source axes.
        bool normalizeSourceAxes = false;
        // Input is in metres and degrees: convert it into source axis units.
        bool normalizeSourceUnits = false;
        // Output is east, north, up.
        bool normalizeTargetAxes = false;
        // Output is in metres and degrees.
        bool normalizeTargetUnits = false;
    };

    Transformer() = default;
    explicit Transformer(const OpNorm &recipe);
    explicit Transformer(const Operation &operation);

    // The PROJ step of an operation; empty when PROJ cannot instantiate it
    // (a missing grid file, for example).
    static Step createOperationStep(const Operation &operation);

    bool isValid() const;
    // in and out may be the same; without steps out becomes four NaNs.
    // A point PROJ cannot transform keeps PROJ's failure values (infinite).
    void transform(const Point &in, Point &out) const;
    Point transform(const Point &in) const;

private:
    std::vector<Step> mSteps;
};
