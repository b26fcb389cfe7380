#include "crs/ProjectCrs.h"

#include "crs/CrsEntities.h"
#include "crs/LegacyCoordinateSystemRecord.h"
#include "io/base/LegacyBufferTable.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

QString codeText(const QString &code)
{
    return code.isEmpty() ? QStringLiteral("-") : code;
}

} // namespace

ProjectCrs::ProjectCrs(HolmvarenCRS crs) : mCrs(std::move(crs)) {}

void ProjectCrs::warn(const QString &text)
{
    qWarning().noquote() << text;
    mWarnings << text;
}

void ProjectCrs::loadIds(const HolmvarenCRS::Legacy &ids)
{
    mCrs = HolmvarenCRS::fromLegacy(ids);
    mKeptIds.reset();
    if (!mCrs.isValid() && !ids.geographicCode.isEmpty()) {
        mKeptIds = std::make_shared<HolmvarenCRS::Legacy>(ids);
        warn(QCoreApplication::translate("ProjectCrs", "crs_codes_kept_as_stored")
                 .arg(codeText(ids.geographicCode), codeText(ids.transformationCode)));
    }
}

void ProjectCrs::loadWkt(const QString &wkt)
{
    const HolmvarenCRS fromWkt = HolmvarenCRS::fromUserInput(wkt);
    if (fromWkt.isValid()) {
        mCrs = fromWkt;
        mKeptWkt.clear();
        mKeptIds.reset();
        return;
    }
    mKeptWkt = wkt.isNull() ? QStringLiteral("") : wkt;
    warn(QCoreApplication::translate("ProjectCrs", "crs_wkt_kept_as_stored"));
}

ProjectCrs ProjectCrs::fromLegacyRecords(const LegacyBufferTable &record, const LegacyBufferTable &legacyRecord)
{
    ProjectCrs result;
    const auto user = crs::readCoordinateSystemRecord(record, legacyRecord);
    result.mCrs = HolmvarenCRS::fromLegacyCoordinateSystem(user.get());
    if (result.mCrs.isValid() || !user)
        return result;
    // Stored but not rebuilt: keep the choice and its codes for the next save.
    auto ids = std::make_shared<HolmvarenCRS::Legacy>();
    if (user->crs) {
        result.mKeptLegacySystem = user;
        if (user->crs->code() >= 1)
            ids->geographicCode = QString::number(user->crs->code());
        if (user->transformation && user->transformation->code() >= 1)
            ids->transformationCode = QString::number(user->transformation->code());
    } else {
        const crs::StoredCodes codes = crs::readStoredCodes(record);
        if (codes.system >= 1)
            ids->geographicCode = QString::number(codes.system);
        if (codes.transformation >= 1)
            ids->transformationCode = QString::number(codes.transformation);
    }
    if (ids->geographicCode.isEmpty() && !result.mKeptLegacySystem)
        return result; // nothing identifiable was stored
    if (!ids->geographicCode.isEmpty())
        result.mKeptIds = ids;
    result.warn(QCoreApplication::translate("ProjectCrs", "crs_codes_kept_as_stored")
                    .arg(codeText(ids->geographicCode), codeText(ids->transformationCode)));
    return result;
}

std::shared_ptr<HolmvarenCRS::Legacy> ProjectCrs::idsToSave() const
{
    if (auto ids = mCrs.legacy())
        return ids;
    return mKeptIds ? std::make_shared<HolmvarenCRS::Legacy>(*mKeptIds) : nullptr;
}

QString ProjectCrs::wktToSave() const
{
    if (!mKeptWkt.isNull())
        return mKeptWkt;
    return mCrs.isValid() ? mCrs.exportToWkt(HolmvarenCRS::Wkt2_2019) : QString();
}

std::shared_ptr<crs::UserCoordinateSystem> ProjectCrs::legacySystemToSave() const
{
    if (mKeptLegacySystem && !mCrs.isValid())
        return mKeptLegacySystem;
    return mCrs.toLegacyCoordinateSystem();
}
