#include "js/Project.h"

#include "dense/DenseReconstructionNURVO.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "js/PointCloud.h"
#include "js/ScriptEnums.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"

#include <climits>
#include <cmath>
#include <optional>

namespace Holmvaren::js {

namespace {

// The dense level of a script's ReconstructionLevel (Extreme 0 ... Draft 4).
std::int32_t denseLevel(ReconstructionLevel level)
{
    return static_cast<std::int32_t>(level) + 1;
}

// Reads the options in their order into a new options record; null after the
// first bad key was raised.
std::shared_ptr<DenseReconstructionOptionsNURVO> readDenseOptions(const QObject *method, const QJSValue &options)
{
    ScriptOptions reader(method, options);
    std::optional<int> device, level;
    reader.read(QStringLiteral("device"), device, QMetaEnum::fromType<Device>());
    reader.read(QStringLiteral("level"), level, QMetaEnum::fromType<ReconstructionLevel>());
    if (!reader.ok())
        return nullptr;
    auto result = std::make_shared<DenseReconstructionOptionsNURVO>(
        denseLevel(static_cast<ReconstructionLevel>(level.value_or(int(ReconstructionLevel::High)))));
    if (static_cast<Device>(device.value_or(int(Device::GPU))) == Device::CPU) {
        NumberBounds threads(1.0);
        threads.maximum = INT_MAX;
        std::optional<double> maxThreads;
        reader.read(QStringLiteral("maxThreads"), maxThreads, threads);
        if (!reader.ok())
            return nullptr;
        // The CPU road: no graphics card, at most maxThreads solver threads.
        result->devices.clear();
        if (maxThreads)
            result->threads = static_cast<std::int32_t>(*maxThreads);
        return result;
    }
    std::optional<double> minPoints, reprojection, angle, color, spatial, colorDispersion;
    NumberBounds count(0.0);
    count.maximum = 18446744073709549568.0; // the largest double below 2^64
    reader.read(QStringLiteral("fusionMinPoints"), minPoints, count);
    reader.read(QStringLiteral("fusionMaxReprojectionError"), reprojection, NumberBounds());
    reader.read(QStringLiteral("fusionMaxAngleError"), angle, NumberBounds());
    reader.read(QStringLiteral("fusionMaxColorError"), color, NumberBounds());
    reader.read(QStringLiteral("spatialDispersion"), spatial, NumberBounds());
    reader.read(QStringLiteral("colorDispersion"), colorDispersion, NumberBounds());
    if (!reader.ok())
        return nullptr;
    if (minPoints)
        result->fusionMinPoints = static_cast<std::uint64_t>(std::trunc(*minPoints));
    if (reprojection)
        result->fusionMaxReprojectionError = float(*reprojection);
    if (angle)
        result->fusionMaxAngleError = float(*angle);
    if (color)
        result->fusionMaxColorError = float(*color);
    if (spatial)
        result->spatialDispersion = float(*spatial);
    if (colorDispersion)
        result->colorDispersion = float(*colorDispersion);
    return result;
}

} // namespace

void Project::setDenseRunner(DenseRunner runner)
{
    mDenseRunner = std::move(runner);
}

QJSValue Project::denseReconstruction()
{
    return denseReconstruction(QJSValue());
}

QJSValue Project::denseReconstruction(const QJSValue &options)
{
    return guarded(this, [&]() -> QJSValue {
        const std::shared_ptr<DenseReconstructionOptionsNURVO> settings = readDenseOptions(this, options);
        if (!settings)
            return QJSValue();
        const auto project = lock();
        if (!project)
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);
        ScriptProgress depthmaps, reconstruction;
        const std::shared_ptr<HolmvarenPointCloud> cloud =
            mDenseRunner ? mDenseRunner(*project, settings, depthmaps.proxy, reconstruction.proxy)
                         : reconstructDenseCloud(*project, settings, depthmaps.proxy, reconstruction.proxy);
        return wrap(getFromRawData(cloud));
    });
}

} // namespace Holmvaren::js
