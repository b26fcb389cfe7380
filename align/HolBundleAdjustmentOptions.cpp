#include "align/HolBundleAdjustmentOptions.h"

#include "core/CudaDevices.h"

#include <QThread>

#include <stdexcept>
#include <string>

namespace {

[[maybe_unused]] const int kTelemetryChoiceType = qRegisterMetaType<HolBundleAdjustmentOptions::OrientateWithTelemetryData>(
    "HolBundleAdjustmentOptions::OrientateWithTelemetryData");

void require(bool condition, const std::string &message)
{
    if (!condition)
        throw std::invalid_argument("HolBundleAdjustmentOptions: " + message);
}

} // namespace

HolBundleAdjustmentOptions::HolBundleAdjustmentOptions()
    : cudaDevices(SysUtils::cudaDeviceIndices())
    , maxThreads(QThread::idealThreadCount())
{
}

void HolBundleAdjustmentOptions::check() const
{
    for (const int device : cudaDevices)
        require(device >= 0, "CUDA device index " + std::to_string(device) + " is negative");
    require(maxThreads >= 1, "maxThreads " + std::to_string(maxThreads) + " is below 1");
    require(maxFeatures >= 1, "maxFeatures " + std::to_string(maxFeatures) + " is below 1");
    require(featuresLevel >= 1 && featuresLevel <= 3,
            "featuresLevel " + std::to_string(featuresLevel) + " is outside 1 to 3");
    const int telemetry = telemetryOrientation;
    require(telemetry >= Yes && telemetry <= Auto,
            "telemetryOrientation " + std::to_string(telemetry) + " is outside 0 to 2");
}
