#pragma once

#include "crs/HolmvarenCRS.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace CrsUtils {

namespace Preset {

// A preset sets the input CRS and the project CRS in one choice. Kinds are
// told apart by dynamic cast.
class Base
{
public:
    using Ptr = std::shared_ptr<Base>;

    Base(const QString &country, const QString &name, const std::vector<QString> &grids);
    virtual ~Base();

    // Shared by every preset of one country (process-wide set).
    const QString *country;
    QString name;
    // Grid files the preset needs.
    std::vector<QString> grids;
};

// Horizontal code, vertical code (empty when there is no vertical part).
struct CodePair
{
    QString horizontal;
    QString vertical;
};

// A preset whose input CRS is given by database codes.
class DatabaseInputBase : public Base
{
public:
    DatabaseInputBase(const QString &country, const QString &name, const QString &authority,
                      const CodePair &sourceCodes, const std::vector<QString> &grids);
    ~DatabaseInputBase() override;

    // Shared by every preset of one authority (process-wide set).
    const QString *authority;
    CodePair sourceCodes;
};

// Input and project CRS both from database codes.
class FullDatabase : public DatabaseInputBase
{
public:
    FullDatabase(const QString &country, const QString &name, const QString &authority, const CodePair &sourceCodes,
                 const CodePair &targetCodes, const std::vector<QString> &grids);
    ~FullDatabase() override;

    CodePair targetCodes;
};

// Input CRS from database codes, project CRS from a WKT resource.
class DatabaseInputCustomProject : public DatabaseInputBase
{
public:
    DatabaseInputCustomProject(const QString &country, const QString &name, const QString &authority,
                               const CodePair &sourceCodes, const HolmvarenCRS &crs,
                               const std::vector<QString> &grids);
    ~DatabaseInputCustomProject() override;

    HolmvarenCRS crs;
};

// All four empty when the text was malformed; the vertical pair empty when
// the text named no vertical CRS.
struct CrsIdentifiers
{
    QString horizontalAuthority;
    QString horizontalCode;
    QString verticalAuthority;
    QString verticalCode;
};

// "AUTH:CODE" or "AUTH:CODE+AUTH:CODE"; nothing is trimmed.
CrsIdentifiers parseCrsIdentifiers(const QString &text);
// "{a, b}" -> ("a", "b"); anything not in braces gives no grids.
std::vector<QString> parseGridList(const QString &text);

// Append one preset per valid row of the resource tables; bad rows are
// skipped with a warning.
void loadDatabasePresets(std::vector<Base::Ptr> &presets);
void loadCustomPresets(std::vector<Base::Ptr> &presets);
// The same for rows read elsewhere; custom rows name a WKT file in wktFolder.
void loadDatabasePresets(const QList<QStringList> &rows, std::vector<Base::Ptr> &presets);
void loadCustomPresets(const QList<QStringList> &rows, const QString &wktFolder, std::vector<Base::Ptr> &presets);

// Every resource preset sorted by country, then by name (numbers by value);
// built on the first call.
const std::vector<Base::Ptr> &resourcePresets();

} // namespace Preset

// (grid file name, notice text) pairs in file order; built on the first call.
const std::vector<std::pair<QString, QString>> &legalNotices();

} // namespace CrsUtils

Q_DECLARE_METATYPE(CrsUtils::Preset::Base::Ptr)
