#include "crs/HolmvarenCRSTransformer.h"

#include "crs/HolmvarenCRSTransformerSteps.h"

#include <proj.h>

#include <limits>

using namespace korvenda::crs_detail;
using namespace osgeo::proj;

namespace {

// A PROJ context of its own and the instantiated operation; the operation is
// destroyed before its context.
struct ProjHandle
{
    PJ_CONTEXT *context = nullptr;
    PJ *operation = nullptr;
    ~ProjHandle()
    {
        if (operation)
            proj_destroy(operation);
        if (context)
            proj_context_destroy(context);
    }
};

HolmvarenCRS::Axis wrap(const cs::CoordinateSystemAxisNNPtr &axis)
{
    return HolmvarenCRS::Axis(std::make_shared<const HolmvarenCRS::Axis::Private>(axis.as_nullable()));
}

AxesRefs axesOf(const HolmvarenCRS &crs)
{
    return crs.isValid() ? extractAxesRefs(crs.privatePart()->object.get()) : AxesRefs();
}

} // namespace

namespace korvenda::crs_detail {

Step createAxisOrderSwapStep(const AxesRefs &axes)
{
    if (axes.size() < 2)
        return Step();
    const auto first = wrap(axes[0]).direction();
    const auto second = wrap(axes[1]).direction();
    const bool northing = first == HolmvarenCRS::Axis::North || first == HolmvarenCRS::Axis::South;
    const bool easting = second == HolmvarenCRS::Axis::East || second == HolmvarenCRS::Axis::West;
    if (!northing || !easting)
        return Step();
    return [](HolmvarenCRS::Transformer::Point &p) { std::swap(p[0], p[1]); };
}

Step createAxisDirectionFlipStep(const AxesRefs &axes)
{
    std::array<double, 4> factors{1.0, 1.0, 1.0, 1.0};
    bool flips = false;
    for (std::size_t i = 0; i < 3 && i < axes.size(); ++i) {
        const auto direction = wrap(axes[i]).direction();
        if (direction == HolmvarenCRS::Axis::South || direction == HolmvarenCRS::Axis::West ||
            direction == HolmvarenCRS::Axis::Down) {
            factors[i] = -1.0;
            flips = true;
        }
    }
    if (!flips)
        return Step();
    return [factors](HolmvarenCRS::Transformer::Point &p) {
        for (std::size_t i = 0; i < 4; ++i)
            p[i] *= factors[i];
    };
}

Step createAxisUnitConversionStep(const AxesRefs &axes, UnitConversion conversion)
{
    std::array<double, 4> factors{1.0, 1.0, 1.0, 1.0};
    bool converts = false;
    for (std::size_t i = 0; i < 3 && i < axes.size(); ++i) {
        factors[i] = wrap(axes[i]).unitFactor();
        if (factors[i] != 1.0)
            converts = true;
    }
    if (!converts)
        return Step();
    if (conversion == HolmvarenCRS::Transformer::OpNorm::ToNormalized)
        return [factors](HolmvarenCRS::Transformer::Point &p) {
            for (std::size_t i = 0; i < 4; ++i)
                p[i] *= factors[i];
        };
    return [factors](HolmvarenCRS::Transformer::Point &p) {
        for (std::size_t i = 0; i < 4; ++i)
            p[i] /= factors[i];
    };
}

} // namespace korvenda::crs_detail

HolmvarenCRS::Transformer::Step HolmvarenCRS::Transformer::createOperationStep(const Operation &operation)
{
    if (!operation.isValid())
        return Step();
    try {
        ensureFileFinderInstalled();
        // PROJ 9.1 lacks CoordinateOperation::coordinateTransformer(): the
        // operation is instantiated through its PROJ string on a new context.
        std::string definition;
        {
            std::lock_guard<std::recursive_mutex> lock(databaseMutex());
            auto formatter = io::PROJStringFormatter::create(io::PROJStringFormatter::Convention::PROJ_5,
                                                             sharedDatabaseContext().as_nullable());
            definition = operation.privatePart()->object->exportToPROJString(formatter.get());
        }
        auto handle = std::make_shared<ProjHandle>();
        handle->context = proj_context_create();
        if (!handle->context)
            return Step();
        proj_log_level(handle->context, PJ_LOG_NONE);
        handle->operation = proj_create(handle->context, definition.c_str());
        if (!handle->operation)
            return Step();
        return [handle](Point &p) {
            PJ_COORD coord = proj_coord(p[0], p[1], p[2], p[3]);
            coord = proj_trans(handle->operation, PJ_FWD, coord);
            p = {coord.v[0], coord.v[1], coord.v[2], coord.v[3]};
        };
    } catch (const std::exception &) {
        return Step();
    }
}

HolmvarenCRS::Transformer::Transformer(const Operation &operation) : Transformer(OpNorm(operation)) {}

HolmvarenCRS::Transformer::Transformer(const OpNorm &recipe)
{
    Step operationStep = createOperationStep(recipe.operation);
    if (!operationStep)
        return;
    const auto append = [this](Step step) {
        if (step)
            mSteps.push_back(std::move(step));
    };
    const HolmvarenCRS source = recipe.operation.sourceCrs();
    const HolmvarenCRS target = recipe.operation.targetCrs();
    const AxesRefs sourceAxes = axesOf(source);
    const AxesRefs targetAxes = axesOf(target);
    if (recipe.normalizeSourceAxes) {
        append(createAxisOrderSwapStep(sourceAxes));
        append(createAxisDirectionFlipStep(sourceAxes));
    }
    if (recipe.normalizeSourceUnits)
        append(createAxisUnitConversionStep(sourceAxes, OpNorm::FromNormalized));
    append(std::move(operationStep));
    if (recipe.normalizeTargetUnits)
        append(createAxisUnitConversionStep(targetAxes, OpNorm::ToNormalized));
    if (recipe.normalizeTargetAxes) {
        append(createAxisDirectionFlipStep(targetAxes));
        append(createAxisOrderSwapStep(targetAxes));
    }
}

bool HolmvarenCRS::Transformer::isValid() const
{
    return !mSteps.empty();
}

void HolmvarenCRS::Transformer::transform(const Point &in, Point &out) const
{
    if (mSteps.empty()) {
        out.fill(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    out = in;
    for (const auto &step : mSteps)
        step(out);
}

HolmvarenCRS::Transformer::Point HolmvarenCRS::Transformer::transform(const Point &in) const
{
    Point out;
    transform(in, out);
    return out;
}
