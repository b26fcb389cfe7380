#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QString>

// The processing choices that scripts name by enumeration objects
// (ReconstructionLevel.High ...). The values are those of the processing code.
namespace Holmvaren::js {

Q_NAMESPACE

enum class TelemetryFormat { Exif = 0, Custom = 3 };
Q_ENUM_NS(TelemetryFormat)

enum class BundleAdjustmentMode { Hybrid = 0, Global = 1, Incremental = 2 };
Q_ENUM_NS(BundleAdjustmentMode)

enum class ReconstructionLevel { Extreme = 0, High = 1, Medium = 2, Low = 3, Draft = 4 };
Q_ENUM_NS(ReconstructionLevel)

enum class MeshReconstructionLevel { Extreme = 0, High = 1, Medium = 2, Low = 3 };
Q_ENUM_NS(MeshReconstructionLevel)

enum class TextureResolutionLevel { Full = 0, Half = 1, Quarter = 2 };
Q_ENUM_NS(TextureResolutionLevel)

enum class FeaturesLevel { Normal = 1, High = 2, Extreme = 3 };
Q_ENUM_NS(FeaturesLevel)

enum class Device { CPU = 0, GPU = 1 };
Q_ENUM_NS(Device)

enum class PairSelection { All = 0, Generic = 1, Telemetry = 2, Mixed = 3 };
Q_ENUM_NS(PairSelection)

// Returns the program that defines the global, frozen object named after the
// enumeration, mapping each key to its value and each value to its key.
QString enumerationProgram(const QMetaEnum &enumeration);

} // namespace Holmvaren::js
