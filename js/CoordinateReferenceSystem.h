#pragma once

#include "crs/HolmvarenCRS.h"

#include <QObject>
#include <QString>

namespace Holmvaren::js {

// A coordinate reference system for scripts: one immutable CRS value, shared
// with its other holders. An object that holds none answers false and empty
// texts. Owned by the script engine.
class CoordinateReferenceSystem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString authority READ authority CONSTANT)
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    // Any text the CRS library reads (WKT, "EPSG:4326", a PROJ string, a URN).
    explicit CoordinateReferenceSystem(const QString &userInput, QObject *parent = nullptr);
    // An entry of the CRS database.
    CoordinateReferenceSystem(const QString &authority, const QString &code, QObject *parent = nullptr);
    explicit CoordinateReferenceSystem(const HolmvarenCRS &crs, QObject *parent = nullptr);

    QString authority() const { return mCrs.authority(); }
    QString code() const { return mCrs.code(); }
    QString name() const { return mCrs.name(); }

    Q_INVOKABLE bool isValid() const { return mCrs.isValid(); }
    Q_INVOKABLE bool isGeographic() const { return mCrs.isGeographic(); }
    Q_INVOKABLE bool isProjected() const { return mCrs.isProjected(); }
    // WKT in the OGC WKT 2 (2019) convention; empty for an invalid CRS.
    Q_INVOKABLE QString exportToWKT() const;

    const HolmvarenCRS &crs() const { return mCrs; }

private:
    HolmvarenCRS mCrs;
};

} // namespace Holmvaren::js
