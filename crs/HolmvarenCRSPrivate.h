#pragma once

// Private parts of the CRS model over PROJ's object API. Included only by the
// CRS model's own sources.

#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSArea.h"
#include "crs/HolmvarenCRSDatabase.h"
#include "crs/HolmvarenCRSOperation.h"

#include <proj/coordinateoperation.hpp>
#include <proj/coordinatesystem.hpp>
#include <proj/crs.hpp>
#include <proj/datum.hpp>
#include <proj/io.hpp>
#include <proj/metadata.hpp>
#include <proj/util.hpp>

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvenda::crs_detail {

namespace proj = osgeo::proj;

// Holds one non-null PROJ object.
template <typename T>
struct ObjectHolder
{
    explicit ObjectHolder(std::shared_ptr<T> object) : object(std::move(object)) {}
    std::shared_ptr<T> object;
};

// UTF-8 up to the first NUL byte.
std::string toStd(const QString &text);
inline QString fromStd(const std::string &text) { return QString::fromUtf8(text.data(), int(text.size())); }

// Serialises every use of the shared database context (recursive: CRS
// operations nest). Lock it before touching sharedDatabaseContext().
std::recursive_mutex &databaseMutex();
// Returns the shared context, creating it on first use; caller holds the lock.
const proj::io::DatabaseContextNNPtr &sharedDatabaseContext();

unsigned countAxes(const proj::crs::CRS *crs);
std::vector<std::reference_wrapper<const proj::cs::CoordinateSystemAxisNNPtr>>
extractAxesRefs(const proj::crs::CRS *crs);

// Identification shared by CRSs and operations.
QString objectAuthority(const proj::common::IdentifiedObject &object);
QString objectCode(const proj::common::IdentifiedObject &object);

// Returns the WKT of object in convention: empty for a null object or one PROJ
// cannot write; throws std::logic_error "Unmapped WKT convention".
QString exportObjectToWkt(const proj::io::IWKTExportable *object, HolmvarenCRS::WKTConvention convention);

HolmvarenCRS makeCrs(const proj::crs::CRSNNPtr &crs);
HolmvarenCRS makeCrs(const proj::crs::CRSPtr &crs);
HolmvarenCRS::Area makeArea(const proj::metadata::GeographicBoundingBoxNNPtr &box);

// Installs the file finder on PROJ's default context (once).
void ensureFileFinderInstalled();

} // namespace korvenda::crs_detail

struct HolmvarenCRS::Private : korvenda::crs_detail::ObjectHolder<osgeo::proj::crs::CRS>
{
    using ObjectHolder::ObjectHolder;
    virtual ~Private() = default;
};

struct HolmvarenCRS::Legacy::Private : HolmvarenCRS::Private
{
    Private(std::shared_ptr<osgeo::proj::crs::CRS> crs, QString geographicCode, QString transformationCode)
        : HolmvarenCRS::Private(std::move(crs)), geographicCode(std::move(geographicCode)),
          transformationCode(std::move(transformationCode))
    {
    }
    QString geographicCode;
    QString transformationCode;
};

struct HolmvarenCRS::Axis::Private : korvenda::crs_detail::ObjectHolder<osgeo::proj::cs::CoordinateSystemAxis>
{
    using ObjectHolder::ObjectHolder;
};

struct HolmvarenCRS::Datum::Private : korvenda::crs_detail::ObjectHolder<osgeo::proj::datum::Datum>
{
    using ObjectHolder::ObjectHolder;
};

struct HolmvarenCRS::Area::Private
{
    std::shared_ptr<osgeo::proj::metadata::GeographicBoundingBox> box;
};

struct HolmvarenCRS::Database::CrsEntry::Private
{
    osgeo::proj::io::AuthorityFactory::CRSInfo info;
};

struct HolmvarenCRS::Operation::Private
    : korvenda::crs_detail::ObjectHolder<osgeo::proj::operation::CoordinateOperation>
{
    using ObjectHolder::ObjectHolder;
};

struct HolmvarenCRS::Operation::ListContext::Private
{
    osgeo::proj::operation::CoordinateOperationContextNNPtr context;
};

struct HolmvarenCRS::Operation::Grid::Private
{
    osgeo::proj::operation::GridDescription description;
    Kind kind = None;
};
