#include "crs/HolmvarenCRSOperation.h"

#include "crs/HolmvarenCRSPrivate.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <map>

using namespace korvenda::crs_detail;
using namespace osgeo::proj;

namespace {

using Kind = HolmvarenCRS::Operation::Grid::Kind;

Kind kindOf(const QString &method)
{
    static const std::map<QString, Kind> map{
        {QStringLiteral("geocentricoffset"), HolmvarenCRS::Operation::Grid::GeocentricOffset},
        {QStringLiteral("geoid_like"), HolmvarenCRS::Operation::Grid::GeoidLike},
        {QStringLiteral("gridshift"), HolmvarenCRS::Operation::Grid::GridShift},
        {QStringLiteral("hgridshift"), HolmvarenCRS::Operation::Grid::HGridShift},
        {QStringLiteral("tinshift"), HolmvarenCRS::Operation::Grid::TinShift},
        {QStringLiteral("velocity_grid"), HolmvarenCRS::Operation::Grid::VelocityGrid},
        {QStringLiteral("vgridshift"), HolmvarenCRS::Operation::Grid::VGridShift},
    };
    const auto it = map.find(method);
    return it == map.end() ? HolmvarenCRS::Operation::Grid::None : it->second;
}

const QString connectionName = QStringLiteral("GridDescriptionSqlite");

// Reads the kinds of the grids from grid_alternatives of proj.db; caller
// holds the database lock, which also guards the fixed connection name.
void fillKinds(std::vector<HolmvarenCRS::Operation::Grid::Private> &grids)
{
    static QString databasePath;
    if (databasePath.isEmpty())
        databasePath = fromStd(HolmvarenCRS::Database::findDataFile("proj.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!databasePath.isEmpty() && db.open()) {
            QSqlQuery query(db);
            if (query.prepare(QStringLiteral("SELECT proj_method FROM grid_alternatives "
                                             "WHERE proj_grid_name = :grid_name OR old_proj_grid_name = :grid_name"))) {
                for (auto &grid : grids) {
                    grid.kind = HolmvarenCRS::Operation::Grid::None;
                    query.bindValue(QStringLiteral(":grid_name"), fromStd(grid.description.shortName));
                    if (query.exec() && query.next())
                        grid.kind = kindOf(query.value(0).toString());
                    query.finish();
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace

std::vector<HolmvarenCRS::Operation::Grid> HolmvarenCRS::Operation::grids() const
{
    std::vector<Grid> result;
    if (!d)
        return result;
    std::lock_guard<std::recursive_mutex> lock(databaseMutex());
    const auto needed = d->object->gridsNeeded(sharedDatabaseContext().as_nullable(), false);
    std::vector<Grid::Private> entries;
    entries.reserve(needed.size());
    for (const auto &description : needed)
        entries.push_back(Grid::Private{description, Grid::None});
    fillKinds(entries);
    result.reserve(entries.size());
    for (auto &entry : entries)
        result.emplace_back(std::make_shared<const Grid::Private>(std::move(entry)));
    return result;
}

HolmvarenCRS::Operation::Grid::Grid() : d(std::make_shared<const Private>()) {}

HolmvarenCRS::Operation::Grid::Grid(std::shared_ptr<const Private> d) : d(std::move(d)) {}

QString HolmvarenCRS::Operation::Grid::name() const
{
    return fromStd(d->description.shortName);
}

QString HolmvarenCRS::Operation::Grid::fullName() const
{
    return fromStd(d->description.fullName);
}

QString HolmvarenCRS::Operation::Grid::url() const
{
    return fromStd(d->description.url);
}

bool HolmvarenCRS::Operation::Grid::isAvailable() const
{
    return d->description.available;
}

HolmvarenCRS::Operation::Grid::Kind HolmvarenCRS::Operation::Grid::kind() const
{
    return d->kind;
}

void HolmvarenCRS::Operation::Grid::refresh()
{
    try {
        Private updated{d->description, d->kind};
        auto &grid = updated.description;
        std::lock_guard<std::recursive_mutex> lock(databaseMutex());
        sharedDatabaseContext()->lookForGridInfo(grid.shortName, false, grid.fullName, grid.packageName, grid.url,
                                                 grid.directDownload, grid.openLicense, grid.available);
        d = std::make_shared<const Private>(std::move(updated));
    } catch (const std::exception &) {
    }
}
