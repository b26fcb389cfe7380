#include "crs/CrsPresets.h"

#include "crs/CrsUtils.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QtDebug>

#include <algorithm>
#include <set>

namespace CrsUtils {

namespace Preset {

namespace {

// Returns the shared copy of text in set, inserting it when absent.
const QString *sharedText(std::set<QString> &set, const QString &text)
{
    return &*set.insert(text).first;
}

std::set<QString> &countries()
{
    static std::set<QString> set;
    return set;
}

std::set<QString> &authorities()
{
    static std::set<QString> set;
    return set;
}

const int metaTypeId = qRegisterMetaType<Base::Ptr>("CrsUtils::Preset::Base::Ptr");

// Splits "AUTH:CODE" into two non-empty parts.
bool splitIdentifier(const QString &text, QString &authority, QString &code)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return false;
    authority = parts[0];
    code = parts[1];
    return true;
}

} // namespace

Base::Base(const QString &country, const QString &name, const std::vector<QString> &grids)
    : country(sharedText(countries(), country)), name(name), grids(grids)
{
    Q_UNUSED(metaTypeId);
}

Base::~Base() = default;

DatabaseInputBase::DatabaseInputBase(const QString &country, const QString &name, const QString &authority,
                                     const CodePair &sourceCodes, const std::vector<QString> &grids)
    : Base(country, name, grids), authority(sharedText(authorities(), authority)), sourceCodes(sourceCodes)
{
}

DatabaseInputBase::~DatabaseInputBase() = default;

FullDatabase::FullDatabase(const QString &country, const QString &name, const QString &authority,
                           const CodePair &sourceCodes, const CodePair &targetCodes, const std::vector<QString> &grids)
    : DatabaseInputBase(country, name, authority, sourceCodes, grids), targetCodes(targetCodes)
{
}

FullDatabase::~FullDatabase() = default;

DatabaseInputCustomProject::DatabaseInputCustomProject(const QString &country, const QString &name,
                                                       const QString &authority, const CodePair &sourceCodes,
                                                       const HolmvarenCRS &crs, const std::vector<QString> &grids)
    : DatabaseInputBase(country, name, authority, sourceCodes, grids), crs(crs)
{
}

DatabaseInputCustomProject::~DatabaseInputCustomProject() = default;

CrsIdentifiers parseCrsIdentifiers(const QString &text)
{
    CrsIdentifiers result;
    const QStringList parts = text.split(QLatin1Char('+'), Qt::KeepEmptyParts);
    if (parts.size() != 1 && parts.size() != 2)
        return CrsIdentifiers();
    if (!splitIdentifier(parts[0], result.horizontalAuthority, result.horizontalCode))
        return CrsIdentifiers();
    if (parts.size() == 2 && !splitIdentifier(parts[1], result.verticalAuthority, result.verticalCode))
        return CrsIdentifiers();
    return result;
}

std::vector<QString> parseGridList(const QString &text)
{
    std::vector<QString> grids;
    if (!text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')) || text.size() < 2)
        return grids;
    const QStringList pieces = text.mid(1, text.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces)
        grids.push_back(piece.trimmed());
    return grids;
}

void loadDatabasePresets(std::vector<Base::Ptr> &presets)
{
    loadDatabasePresets(readTsvFile(QStringLiteral(":/crs/presets-database")), presets);
}

void loadCustomPresets(std::vector<Base::Ptr> &presets)
{
    loadCustomPresets(readTsvFile(QStringLiteral(":/crs/presets-custom")), QStringLiteral(":/crs/wkt"), presets);
}

void loadDatabasePresets(const QList<QStringList> &rows, std::vector<Base::Ptr> &presets)
{
    for (const QStringList &row : rows) {
        if (row.size() != 5) {
            qWarning() << "Line values expects 5 elements: " << row;
            continue;
        }
        const CrsIdentifiers source = parseCrsIdentifiers(row[0]);
        if (source.horizontalAuthority.isEmpty() || source.horizontalCode.isEmpty()) {
            qWarning() << "Invalid" << "source_crs" << "parsed from:" << row[0];
            continue;
        }
        const CrsIdentifiers target = parseCrsIdentifiers(row[1]);
        if (target.horizontalAuthority.isEmpty() || target.horizontalCode.isEmpty()) {
            qWarning() << "Invalid" << "target_crs" << "parsed from:" << row[1];
            continue;
        }
        const QString &authority = source.horizontalAuthority;
        const bool matching = target.horizontalAuthority == authority &&
                              (source.verticalAuthority.isEmpty() || source.verticalAuthority == authority) &&
                              (target.verticalAuthority.isEmpty() || target.verticalAuthority == authority);
        if (!matching) {
            qWarning() << "CRS authorities do not match:" << source.horizontalAuthority << source.verticalAuthority
                       << target.horizontalAuthority << target.verticalAuthority;
            continue;
        }
        presets.push_back(std::make_shared<FullDatabase>(
            row[3], row[4], authority, CodePair{source.horizontalCode, source.verticalCode},
            CodePair{target.horizontalCode, target.verticalCode}, parseGridList(row[2])));
    }
}

void loadCustomPresets(const QList<QStringList> &rows, const QString &wktFolder, std::vector<Base::Ptr> &presets)
{
    for (const QStringList &row : rows) {
        if (row.size() != 5) {
            qWarning() << "Line values expects 5 elements: " << row;
            continue;
        }
        const CrsIdentifiers source = parseCrsIdentifiers(row[0]);
        if (source.horizontalAuthority.isEmpty() || source.horizontalCode.isEmpty()) {
            qWarning() << "Invalid source_crs parsed from:" << row[0];
            continue;
        }
        if (!source.verticalAuthority.isEmpty() && source.verticalAuthority != source.horizontalAuthority) {
            qWarning() << "CRS authorities do not match:" << source.horizontalAuthority << source.verticalAuthority;
            continue;
        }
        // Only a bare file name is joined to the WKT folder.
        QFile file(wktFolder + QLatin1Char('/') + row[1]);
        if (!isPlainFileName(row[1]) || !file.open(QIODevice::ReadOnly)) {
            qWarning() << "Colud not open WKT file: " << file.fileName();
            continue;
        }
        const QByteArray bytes = file.readAll();
        const HolmvarenCRS crs = HolmvarenCRS::fromUserInput(QString::fromUtf8(bytes.constData()));
        if (!crs.isValid()) {
            qWarning() << "Invalid CRS parsed from WKT file: " << row[1];
            continue;
        }
        presets.push_back(std::make_shared<DatabaseInputCustomProject>(
            row[3], row[4], source.horizontalAuthority, CodePair{source.horizontalCode, source.verticalCode}, crs,
            parseGridList(row[2])));
    }
}

const std::vector<Base::Ptr> &resourcePresets()
{
    static const std::vector<Base::Ptr> presets = [] {
        std::vector<Base::Ptr> list;
        loadDatabasePresets(list);
        loadCustomPresets(list);
        // Qt does not collate in the C locale, which would ignore numeric mode.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator collator(locale);
        collator.setNumericMode(true);
        std::sort(list.begin(), list.end(), [&collator](const Base::Ptr &a, const Base::Ptr &b) {
            if (*a->country == *b->country)
                return collator.compare(a->name, b->name) < 0;
            return *a->country < *b->country;
        });
        return list;
    }();
    return presets;
}

} // namespace Preset

const std::vector<std::pair<QString, QString>> &legalNotices()
{
    static const std::vector<std::pair<QString, QString>> notices = [] {
        std::vector<std::pair<QString, QString>> list;
        for (const QStringList &row : readTsvFile(QStringLiteral(":/crs/legal-notices"))) {
            if (row.size() != 2) {
                qWarning() << "Line values expects 2 elements: " << row;
                continue;
            }
            list.emplace_back(row[0], row[1]);
        }
        return list;
    }();
    return notices;
}

} // namespace CrsUtils
