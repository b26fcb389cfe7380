#pragma once

#include "io/base/LegacyBufferBuilder.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvenda::test {

// Builds small EPSG database buffers: every record added is listed in its
// root vector, in the order added. Absent optional values are left out.
class EpsgTestDatabase
{
public:
    uint64_t unit(int code, uint8_t kind, double factor, const QString &name = QString());
    uint64_t axis(int code, uint8_t direction, uint64_t unit, const QString &abbreviation = QString());
    uint64_t ellipsoid(int code, uint64_t unit, std::optional<double> semiMajor, std::optional<double> inverseFlattening,
                       std::optional<double> semiMinor);
    uint64_t primeMeridian(int code, double longitude);
    uint64_t area(int code, double north, double south, double east, double west);
    uint64_t datum(int code, uint64_t ellipsoid, uint64_t primeMeridian, uint64_t area);
    uint64_t coordinateSystem(int code, uint64_t axis1, uint64_t axis2, uint64_t axis3 = 0);
    uint64_t geographic(int code, uint64_t area, uint64_t coordinateSystem, uint64_t datum,
                        const QString &name = QString());
    // A parameter record; unit 0 leaves the unit out.
    uint64_t parameter(double value, uint64_t unit);
    // Up to seven parameter references (0 leaves one out).
    uint64_t single(int code, uint64_t source, uint64_t target, uint64_t area, const std::vector<uint64_t> &parameters);
    uint64_t concat(int code, uint64_t source, uint64_t target, uint64_t area, const std::vector<uint64_t> &steps);
    // A projection holder of the type with its parameter references.
    uint64_t projection(uint8_t type, const std::vector<uint64_t> &parameters, bool northOriented = false);
    uint64_t projected(int code, uint64_t base, uint64_t coordinateSystem, uint64_t projection);

    // The finished buffer.
    QByteArray finish();

    // A minimal valid database: metre (9001), degree (9102), arc-second
    // (9104), ppm (9202), WGS 84 (4326) with its parts; returns *this.
    EpsgTestDatabase &withWgs84();
    uint64_t metre = 0, degree = 0, arcSecond = 0, ppm = 0;
    uint64_t wgs84Area = 0, wgs84 = 0, latLon = 0, eastNorth = 0, wgs84Datum = 0;

    LegacyBufferBuilder &builder() { return mBuilder; }

private:
    // Files table under the database vector of that index; returns it.
    uint64_t file(size_t vector, uint64_t table);

    LegacyBufferBuilder mBuilder;
    std::vector<uint64_t> mVectors[11];
};

} // namespace korvenda::test
