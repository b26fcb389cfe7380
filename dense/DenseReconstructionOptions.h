#pragma once

#include <QMetaType>

#include <cstdint>

// The options of every dense reconstruction engine: the level of detail. Each
// engine's options add its own mapping from the level to its resolution.
class DenseReconstructionOptions
{
public:
    // The detail levels as the option widget offers them (0, full resolution,
    // only for the in-house engine).
    enum Level : std::int32_t
    {
        Full = 0,
        Extreme = 1,
        High = 2,
        Medium = 3,
        Low = 4,
        Draft = 5,
    };

    explicit DenseReconstructionOptions(std::int32_t level) : level(static_cast<Level>(level)) {}
    virtual ~DenseReconstructionOptions();

    Level level;
};

Q_DECLARE_METATYPE(DenseReconstructionOptions::Level)

// Registers Level with Qt's meta types as "DenseReconstructionOptions::Level";
// returns its type id. Safe to call again.
int registerDenseReconstructionLevel();
