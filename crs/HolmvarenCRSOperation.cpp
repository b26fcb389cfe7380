#include "crs/HolmvarenCRSOperation.h"

#include "crs/HolmvarenCRSArea.h"
#include "crs/HolmvarenCRSPrivate.h"

#include <limits>

using namespace korvenda::crs_detail;
using namespace osgeo::proj;

using OpContext = operation::CoordinateOperationContext;

HolmvarenCRS::Operation::Operation(std::shared_ptr<const Private> d) : d(std::move(d)) {}

bool HolmvarenCRS::Operation::isValid() const
{
    return d != nullptr;
}

QString HolmvarenCRS::Operation::name() const
{
    return d ? fromStd(d->object->nameStr()) : QString();
}

QString HolmvarenCRS::Operation::authority() const
{
    return d ? objectAuthority(*d->object) : QString();
}

QString HolmvarenCRS::Operation::code() const
{
    return d ? objectCode(*d->object) : QString();
}

QString HolmvarenCRS::Operation::areaName() const
{
    if (!d)
        return QString();
    for (const auto &domain : d->object->domains()) {
        const auto &extent = domain->domainOfValidity();
        if (extent && extent->description().has_value() && !extent->description()->empty())
            return fromStd(*extent->description());
    }
    return QString();
}

double HolmvarenCRS::Operation::accuracy() const
{
    if (!d)
        return std::numeric_limits<double>::quiet_NaN();
    for (const auto &accuracy : d->object->coordinateOperationAccuracies()) {
        bool ok = false;
        const double value = fromStd(accuracy->value()).toDouble(&ok);
        if (ok)
            return value;
    }
    if (dynamic_cast<const operation::Conversion *>(d->object.get()))
        return 0.0;
    return std::numeric_limits<double>::quiet_NaN();
}

HolmvarenCRS HolmvarenCRS::Operation::sourceCrs() const
{
    return d ? makeCrs(d->object->sourceCRS()) : HolmvarenCRS();
}

HolmvarenCRS HolmvarenCRS::Operation::targetCrs() const
{
    return d ? makeCrs(d->object->targetCRS()) : HolmvarenCRS();
}

HolmvarenCRS::Operation HolmvarenCRS::Operation::inverse() const
{
    if (!d)
        return Operation();
    try {
        return Operation(std::make_shared<const Private>(d->object->inverse().as_nullable()));
    } catch (const std::exception &) {
        return Operation();
    }
}

std::vector<HolmvarenCRS::Operation> HolmvarenCRS::Operation::steps() const
{
    std::vector<Operation> result;
    if (!d)
        return result;
    if (auto concatenated = dynamic_cast<const operation::ConcatenatedOperation *>(d->object.get())) {
        result.reserve(concatenated->operations().size());
        for (const auto &step : concatenated->operations())
            result.emplace_back(std::make_shared<const Private>(step.as_nullable()));
    } else {
        result.push_back(*this);
    }
    return result;
}

QString HolmvarenCRS::Operation::exportToWkt(HolmvarenCRS::WKTConvention convention) const
{
    return exportObjectToWkt(d ? d->object.get() : nullptr, convention);
}

std::vector<HolmvarenCRS::Operation> HolmvarenCRS::Operation::list(const HolmvarenCRS &source,
                                                                   const HolmvarenCRS &target,
                                                                   const ListContext &context)
{
    std::vector<Operation> result;
    if (!source.isValid() || !target.isValid())
        return result;
    try {
        std::lock_guard<std::recursive_mutex> lock(databaseMutex());
        const auto &db = sharedDatabaseContext();
        proj::crs::CRSNNPtr sourceCrs = NN_NO_CHECK(source.privatePart()->object);
        proj::crs::CRSNNPtr targetCrs = NN_NO_CHECK(target.privatePart()->object);
        if (source.axisCount() >= 3 || target.axisCount() >= 3) {
            sourceCrs = sourceCrs->promoteTo3D(std::string(), db.as_nullable());
            targetCrs = targetCrs->promoteTo3D(std::string(), db.as_nullable());
        }
        const auto operations = operation::CoordinateOperationFactory::create()->createOperations(
            sourceCrs, targetCrs, context.privatePart().context);
        result.reserve(operations.size());
        for (const auto &op : operations)
            result.emplace_back(std::make_shared<const Private>(op.as_nullable()));
    } catch (const std::exception &) {
        result.clear();
    }
    return result;
}

// ListContext

namespace {

operation::CoordinateOperationContextNNPtr defaultContext()
{
    std::lock_guard<std::recursive_mutex> lock(databaseMutex());
    auto factory = io::AuthorityFactory::create(sharedDatabaseContext(), std::string());
    auto context = OpContext::create(factory.as_nullable(), nullptr, 0.0);
    context->setSpatialCriterion(OpContext::SpatialCriterion::PARTIAL_INTERSECTION);
    context->setAllowUseIntermediateCRS(OpContext::IntermediateCRSUse::IF_NO_DIRECT_TRANSFORMATION);
    context->setAllowBallparkTransformations(true);
    context->setSourceAndTargetCRSExtentUse(OpContext::SourceTargetCRSExtentUse::INTERSECTION);
    context->setGridAvailabilityUse(OpContext::GridAvailabilityUse::DISCARD_OPERATION_IF_MISSING_GRID);
    context->setDiscardSuperseded(true);
    return context;
}

// PROJ 9.1 has no CoordinateOperationContext::clone(): copy every option.
operation::CoordinateOperationContextNNPtr copyContext(const OpContext &from)
{
    auto context = OpContext::create(from.getAuthorityFactory(), from.getAreaOfInterest(),
                                     from.getDesiredAccuracy());
    context->setAllowBallparkTransformations(from.getAllowBallparkTransformations());
    context->setSourceAndTargetCRSExtentUse(from.getSourceAndTargetCRSExtentUse());
    context->setSpatialCriterion(from.getSpatialCriterion());
    context->setUsePROJAlternativeGridNames(from.getUsePROJAlternativeGridNames());
    context->setDiscardSuperseded(from.getDiscardSuperseded());
    context->setGridAvailabilityUse(from.getGridAvailabilityUse());
    context->setAllowUseIntermediateCRS(from.getAllowUseIntermediateCRS());
    context->setIntermediateCRS(from.getIntermediateCRS());
    return context;
}

} // namespace

HolmvarenCRS::Operation::ListContext::ListContext() : d(std::make_shared<Private>(Private{defaultContext()})) {}

HolmvarenCRS::Operation::ListContext::ListContext(const ListContext &other)
    : d(std::make_shared<Private>(Private{copyContext(*other.d->context)}))
{
}

HolmvarenCRS::Operation::ListContext &HolmvarenCRS::Operation::ListContext::operator=(const ListContext &other)
{
    if (this != &other)
        d = std::make_shared<Private>(Private{copyContext(*other.d->context)});
    return *this;
}

HolmvarenCRS::Operation::ListContext::~ListContext() = default;

HolmvarenCRS::Operation::ListContext::SpatialCriterion HolmvarenCRS::Operation::ListContext::spatialCriterion() const
{
    return d->context->getSpatialCriterion() == OpContext::SpatialCriterion::STRICT_CONTAINMENT ? StrictContainment
                                                                                               : PartialIntersection;
}

void HolmvarenCRS::Operation::ListContext::setSpatialCriterion(SpatialCriterion criterion)
{
    if (criterion == PartialIntersection)
        d->context->setSpatialCriterion(OpContext::SpatialCriterion::PARTIAL_INTERSECTION);
    else if (criterion == StrictContainment)
        d->context->setSpatialCriterion(OpContext::SpatialCriterion::STRICT_CONTAINMENT);
}

HolmvarenCRS::Operation::ListContext::IntermediateCrsUse
HolmvarenCRS::Operation::ListContext::intermediateCrsUse() const
{
    switch (d->context->getAllowUseIntermediateCRS()) {
    case OpContext::IntermediateCRSUse::ALWAYS:
        return Always;
    case OpContext::IntermediateCRSUse::NEVER:
        return Never;
    default:
        return IfNoDirectTransformation;
    }
}

void HolmvarenCRS::Operation::ListContext::setIntermediateCrsUse(IntermediateCrsUse use)
{
    switch (use) {
    case Always:
        d->context->setAllowUseIntermediateCRS(OpContext::IntermediateCRSUse::ALWAYS);
        break;
    case IfNoDirectTransformation:
        d->context->setAllowUseIntermediateCRS(OpContext::IntermediateCRSUse::IF_NO_DIRECT_TRANSFORMATION);
        break;
    case Never:
        d->context->setAllowUseIntermediateCRS(OpContext::IntermediateCRSUse::NEVER);
        break;
    }
}

bool HolmvarenCRS::Operation::ListContext::ignoreGridAvailability() const
{
    return d->context->getGridAvailabilityUse() != OpContext::GridAvailabilityUse::DISCARD_OPERATION_IF_MISSING_GRID;
}

void HolmvarenCRS::Operation::ListContext::setIgnoreGridAvailability(bool ignore)
{
    d->context->setGridAvailabilityUse(ignore ? OpContext::GridAvailabilityUse::IGNORE_GRID_AVAILABILITY
                                              : OpContext::GridAvailabilityUse::DISCARD_OPERATION_IF_MISSING_GRID);
}

bool HolmvarenCRS::Operation::ListContext::allowBallpark() const
{
    return d->context->getAllowBallparkTransformations();
}

void HolmvarenCRS::Operation::ListContext::setAllowBallpark(bool allow)
{
    d->context->setAllowBallparkTransformations(allow);
}

bool HolmvarenCRS::Operation::ListContext::discardSuperseded() const
{
    return d->context->getDiscardSuperseded();
}

void HolmvarenCRS::Operation::ListContext::setDiscardSuperseded(bool discard)
{
    d->context->setDiscardSuperseded(discard);
}

HolmvarenCRS::Area HolmvarenCRS::Operation::ListContext::area() const
{
    const auto &extent = d->context->getAreaOfInterest();
    if (!extent)
        return HolmvarenCRS::Area();
    for (const auto &element : extent->geographicElements()) {
        if (auto box = util::nn_dynamic_pointer_cast<metadata::GeographicBoundingBox>(element))
            return makeArea(NN_NO_CHECK(box));
    }
    return HolmvarenCRS::Area();
}

void HolmvarenCRS::Operation::ListContext::setArea(const HolmvarenCRS::Area &area)
{
    if (!area.isValid()) {
        d->context->setAreaOfInterest(nullptr);
        return;
    }
    try {
        auto box = metadata::GeographicBoundingBox::create(area.west(), area.south(), area.east(), area.north());
        auto extent = metadata::Extent::create(util::optional<std::string>(), {box}, {}, {});
        d->context->setAreaOfInterest(extent.as_nullable());
    } catch (const std::exception &) {
        d->context->setAreaOfInterest(nullptr);
    }
}

std::vector<std::pair<QString, QString>> HolmvarenCRS::Operation::ListContext::intermediateCrs() const
{
    std::vector<std::pair<QString, QString>> result;
    for (const auto &entry : d->context->getIntermediateCRS())
        result.emplace_back(fromStd(entry.first), fromStd(entry.second));
    return result;
}

bool HolmvarenCRS::Operation::ListContext::addIntermediateCrs(const QString &authority, const QString &code)
{
    if (!HolmvarenCRS::fromAuthorityCode(authority, code).isValid())
        return false;
    auto entries = d->context->getIntermediateCRS();
    entries.emplace_back(toStd(authority), toStd(code));
    d->context->setIntermediateCRS(entries);
    return true;
}

void HolmvarenCRS::Operation::ListContext::removeIntermediateCrs(unsigned index)
{
    auto entries = d->context->getIntermediateCRS();
    if (index >= entries.size())
        return;
    entries.erase(entries.begin() + index);
    d->context->setIntermediateCRS(entries);
}
