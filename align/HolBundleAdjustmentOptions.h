#pragma once

#include <QMetaType>

#include <cstdint>
#include <memory>
#include <vector>

class AbstractPairSelector;

// The settings of one alignment run, filled by the images tab, the script and
// batch processing. A copyable value; the pair selector is shared, not copied.
struct HolBundleAdjustmentOptions
{
    // Whether the aligned block is oriented by its telemetry afterwards.
    enum OrientateWithTelemetryData
    {
        Yes = 0,  // always
        No = 1,   // never
        Auto = 2, // when the telemetry's mean position precision is below 10
    };

    // Fills the defaults: every CUDA device, global mode, automatic telemetry
    // decision, QThread::idealThreadCount() threads, 20000 features, level 1.
    HolBundleAdjustmentOptions();

    // GPUs of feature extraction, the preemptive pair selector and matching.
    std::vector<int> cudaDevices;
    // Runs the global structure-from-motion engine.
    bool globalSfm = true;
    // Runs an incremental engine (after the global one when both are set: hybrid).
    bool incrementalSfm = false;
    OrientateWithTelemetryData telemetryOrientation = Auto;
    // Worker threads of feature extraction.
    std::int64_t maxThreads = 1;
    // Most features kept per image.
    int maxFeatures = 20000;
    // Feature-extraction level: 1 normal, 2 high, 3 extreme.
    int featuresLevel = 1;
    // Chooses the image pairs to match; a run without one fails.
    std::shared_ptr<AbstractPairSelector> pairSelector;

    // Throws std::invalid_argument naming the first bad field: a negative
    // device index, maxThreads or maxFeatures below 1, a level outside 1..3,
    // or a telemetry choice outside 0..2.
    void check() const;
};

Q_DECLARE_METATYPE(HolBundleAdjustmentOptions::OrientateWithTelemetryData)
