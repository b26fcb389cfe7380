#pragma once

#include "app/services/Background.h"

#include <QString>

#include <map>
#include <vector>

class CsHandler;
class QSettings;

namespace SysUtils {
class CudaRuntime;
}

// The application options: read once from the settings store, changed in
// memory only by the options dialog, written back by save. GUI thread; tasks
// receive the values they need before they start.
class HolOptions
{
public:
    struct Gpu
    {
        QString displayName;
        bool enabled = true;
    };

    // The display unit, kept under keys of its own.
    struct Unit
    {
        enum System : int { Metric = 0, Imperial = 1 };
        System system = Metric;
        // Metres per display unit.
        double conversion = 1.0;
    };

    // The defaults; nothing is read.
    HolOptions();

    // The process's options, loaded on first use (thread-safe).
    static HolOptions &instance();

    // Fills every field from the default settings store (or settings).
    void load();
    void load(QSettings &settings);
    // Writes every field; nothing is removed from the store.
    void save() const;
    void save(QSettings &settings) const;

    // The CUDA device indices processing may use, ascending: every device of
    // the runtime whose key is not stored with enabled false.
    std::vector<int> enabledGpus() const;
    std::vector<int> enabledGpus(const SysUtils::CudaRuntime &runtime) const;

    // Reads the display unit from the store at each call.
    static Unit loadUnits();
    // The display unit read at the first call, fixed for the run.
    static const Unit &units();
    static void saveUnits(const Unit &unit);
    // "m" for metric; for imperial "ft" or "ftUS" when the factor is exactly
    // that of the international or US survey foot, else "ft*".
    static QString unitName(const Unit &unit);
    // The coordinate handler of units(), built at the first call.
    static const CsHandler &unitsHandler();

    bool autosave = true;
    bool usageReporting = false;
    QString clientId;
    std::map<QString, Gpu> gpus;
    int bundleAdjustmentMaxThreads;
    int bundleAdjustmentMaxFeatures = 20000;
    int bundleAdjustmentDetectLevel = 1;
    int reconstructionMaxThreads;
    int decimalPlacesCad = 3;
    bool cadAutoSnapshotEnabled = false;
    int cadAutoSnapshotInterval = 60;
    Background background;
    quint32 contoursMainColor = 0xFFFF7F00u;
    quint32 contoursIntermediateColor = 0xFF7F4000u;
    quint32 profilesLongitudinalColor = 0xFF00FF00u;
    quint32 profilesTransverseColor = 0xFF00FF00u;
};
