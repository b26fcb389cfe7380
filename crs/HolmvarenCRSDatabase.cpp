#include "crs/HolmvarenCRSDatabase.h"

#include "crs/CrsFileNames.h"
#include "crs/HolmvarenCRSArea.h"
#include "crs/HolmvarenCRSPrivate.h"

#include <QDir>
#include <QFileInfo>

#include <proj.h>

#include <map>

using namespace korvenda::crs_detail;
using namespace osgeo::proj;

namespace {

// Search directories and the finder's cache; PROJ calls the finder from any
// context on any thread, so this state has its own lock.
struct FinderState
{
    std::mutex mutex;
    std::vector<QString> directories;
    // name -> found path ("" until found); node-based, so c_str() stays valid.
    std::map<std::string, std::string> cache;
};

FinderState &finderState()
{
    static FinderState state;
    return state;
}

// Caller holds the finder lock.
const std::string &lookUp(FinderState &state, const char *name)
{
    std::string &path = state.cache[name];
    if (path.empty()) {
        const QString fileName = QString::fromUtf8(name);
        if (!CrsUtils::isPlainFileName(fileName))
            return path;
        for (const QString &directory : state.directories) {
            const QString candidate = directory + QDir::separator() + fileName;
            if (QFileInfo(candidate).isFile()) {
                path = toStd(candidate);
                break;
            }
        }
    }
    return path;
}

// Returns null on a miss, so PROJ falls back to its own data folders.
const char *fileFinder(PJ_CONTEXT *, const char *name, void *userData)
{
    if (!name)
        return nullptr;
    auto &state = *static_cast<FinderState *>(userData);
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::string &path = lookUp(state, name);
    return path.empty() ? nullptr : path.c_str();
}

void installFileFinder()
{
    static std::once_flag once;
    std::call_once(once, [] { proj_context_set_file_finder(nullptr, fileFinder, &finderState()); });
}

// Installs the finder on PROJ's default context when the program starts.
[[maybe_unused]] const bool finderInstalled = (installFileFinder(), true);

io::DatabaseContextNNPtr createContext()
{
    installFileFinder();
    return io::DatabaseContext::create(std::string(), {}, nullptr);
}

io::DatabaseContextNNPtr &context()
{
    static io::DatabaseContextNNPtr shared = createContext();
    return shared;
}

} // namespace

namespace korvenda::crs_detail {

std::recursive_mutex &databaseMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

const io::DatabaseContextNNPtr &sharedDatabaseContext()
{
    return context();
}

void ensureFileFinderInstalled()
{
    installFileFinder();
}

} // namespace korvenda::crs_detail

void HolmvarenCRS::Database::reload()
{
    std::lock_guard<std::recursive_mutex> lock(databaseMutex());
    auto fresh = createContext();
    context() = fresh;
}

void HolmvarenCRS::Database::addSearchPath(const QString &directory)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(directory).canonicalFilePath());
    if (path.isEmpty())
        return;
    auto &state = finderState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.directories.push_back(path);
}

std::vector<QString> HolmvarenCRS::Database::searchPaths()
{
    auto &state = finderState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.directories;
}

std::string HolmvarenCRS::Database::findDataFile(const char *name)
{
    if (!name)
        return std::string();
    auto &state = finderState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return lookUp(state, name);
}

std::vector<HolmvarenCRS::Database::CrsEntry> HolmvarenCRS::Database::crsList()
{
    std::list<io::AuthorityFactory::CRSInfo> records;
    {
        std::lock_guard<std::recursive_mutex> lock(databaseMutex());
        records = io::AuthorityFactory::create(sharedDatabaseContext(), std::string())->getCRSInfoList();
    }
    std::vector<CrsEntry> entries;
    entries.reserve(records.size());
    for (auto &record : records)
        entries.emplace_back(std::make_shared<const CrsEntry::Private>(CrsEntry::Private{std::move(record)}));
    return entries;
}

// CrsEntry

HolmvarenCRS::Database::CrsEntry::CrsEntry(std::shared_ptr<const Private> d) : d(std::move(d)) {}

QString HolmvarenCRS::Database::CrsEntry::name() const
{
    return d ? fromStd(d->info.name) : QString();
}

QString HolmvarenCRS::Database::CrsEntry::authority() const
{
    return d ? fromStd(d->info.authName) : QString();
}

QString HolmvarenCRS::Database::CrsEntry::code() const
{
    return d ? fromStd(d->info.code) : QString();
}

bool HolmvarenCRS::Database::CrsEntry::isDeprecated() const
{
    return d && d->info.deprecated;
}

QString HolmvarenCRS::Database::CrsEntry::celestialBody() const
{
    return d ? fromStd(d->info.celestialBodyName) : QString();
}

HolmvarenCRS::Type HolmvarenCRS::Database::CrsEntry::type() const
{
    using O = io::AuthorityFactory::ObjectType;
    static const std::map<O, HolmvarenCRS::Type> map{
        {O::GEODETIC_CRS, HolmvarenCRS::Geodetic},
        {O::GEOCENTRIC_CRS, HolmvarenCRS::Geocentric},
        {O::GEOGRAPHIC_2D_CRS, HolmvarenCRS::Geographic2D},
        {O::GEOGRAPHIC_3D_CRS, HolmvarenCRS::Geographic3D},
        {O::PROJECTED_CRS, HolmvarenCRS::Projected},
        {O::VERTICAL_CRS, HolmvarenCRS::Vertical},
        {O::COMPOUND_CRS, HolmvarenCRS::Compound},
    };
    if (!d)
        return HolmvarenCRS::Other;
    const auto it = map.find(d->info.type);
    return it == map.end() ? HolmvarenCRS::Other : it->second;
}

HolmvarenCRS::Area HolmvarenCRS::Database::CrsEntry::area() const
{
    if (!d || !d->info.bbox_valid)
        return HolmvarenCRS::Area();
    return HolmvarenCRS::Area(d->info.north_lat_degree, d->info.south_lat_degree, d->info.east_lon_degree,
                              d->info.west_lon_degree);
}

HolmvarenCRS HolmvarenCRS::Database::CrsEntry::crs() const
{
    if (!d)
        return HolmvarenCRS();
    return HolmvarenCRS::fromAuthorityCode(authority(), code());
}
