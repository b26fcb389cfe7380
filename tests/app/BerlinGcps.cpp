#include "tests/app/BerlinGcps.h"

#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSOperation.h"
#include "crs/HolmvarenCRSTransformer.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvenda::test {

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// WGS 84 (longitude, latitude, height) to EPSG:32633.
HolmvarenCRS::Transformer toUtm33()
{
    const HolmvarenCRS source = HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QStringLiteral("4326"));
    const HolmvarenCRS target = HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QStringLiteral("32633"));
    const auto operations = HolmvarenCRS::Operation::list(source, target, HolmvarenCRS::Operation::ListContext());
    HolmvarenCRS::Transformer::OpNorm recipe(operations.empty() ? HolmvarenCRS::Operation() : operations.front());
    recipe.normalizeSourceAxes = recipe.normalizeSourceUnits = true;
    recipe.normalizeTargetAxes = recipe.normalizeTargetUnits = true;
    return HolmvarenCRS::Transformer(recipe);
}

} // namespace

std::vector<BerlinGcp> readBerlinGcps(const QString &jsonPath, const QString &imageFolder)
{
    const QJsonArray points = QJsonDocument::fromJson(readFile(jsonPath)).object().value("points").toArray();
    const HolmvarenCRS::Transformer utm = toUtm33();
    if (points.isEmpty() || !utm.isValid()) {
        ADD_FAILURE() << "no GCPs in " << jsonPath.toStdString() << " or no operation to EPSG:32633";
        return {};
    }
    std::vector<BerlinGcp> gcps;
    for (const QJsonValue &value : points) {
        const QJsonObject point = value.toObject();
        if (!point.contains("position"))
            continue;
        const QJsonObject position = point.value("position").toObject();
        BerlinGcp gcp;
        gcp.name = point.value("id").toString();
        gcp.longitude = position.value("longitude").toDouble();
        gcp.latitude = position.value("latitude").toDouble();
        gcp.altitude = position.value("altitude").toDouble();
        const auto p = utm.transform({gcp.longitude, gcp.latitude, 0.0, 0.0});
        gcp.utm33 = Eigen::Vector3d(p[0], p[1], gcp.altitude);
        for (const QJsonValue &observation : point.value("observations").toArray()) {
            const QString shot = observation.toObject().value("shot_id").toString();
            const QSize size = QImageReader(QDir(imageFolder).filePath(shot)).size();
            if (!size.isValid()) {
                ADD_FAILURE() << "cannot read the size of " << shot.toStdString();
                return {};
            }
            const double w = size.width(), h = size.height(), side = std::max(w, h);
            const QJsonArray xn = observation.toObject().value("projection").toArray();
            gcp.pixels[QFileInfo(shot).completeBaseName()] =
                Eigen::Vector2d(xn[0].toDouble() * side + w / 2.0 - 0.5, xn[1].toDouble() * side + h / 2.0 - 0.5);
        }
        gcps.push_back(gcp);
    }
    return gcps;
}

QByteArray berlinGcpFile(const std::vector<BerlinGcp> &gcps)
{
    QString text;
    for (const BerlinGcp &gcp : gcps)
        text += QStringLiteral("%1 %2 %3 %4\n").arg(gcp.name, number(gcp.utm33.x()), number(gcp.utm33.y()),
                                                    number(gcp.utm33.z()));
    return text.toUtf8();
}

QByteArray berlinDetectionFile(const std::vector<BerlinGcp> &gcps)
{
    QString text;
    for (const BerlinGcp &gcp : gcps)
        for (const auto &[image, pixel] : gcp.pixels)
            text += QStringLiteral("%1;%2;%3;%4;1\n").arg(gcp.name, image, number(pixel.x()), number(pixel.y()));
    return text.toUtf8();
}

QString berlinGcpObject(const std::vector<BerlinGcp> &gcps, bool geographic)
{
    QStringList entries;
    for (const BerlinGcp &gcp : gcps) {
        const double x = geographic ? gcp.longitude : gcp.utm33.x();
        const double y = geographic ? gcp.latitude : gcp.utm33.y();
        entries << QStringLiteral("'%1': Vector3(%2, %3, %4)").arg(gcp.name, number(x), number(y), number(gcp.altitude));
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString berlinDetectionObject(const std::vector<BerlinGcp> &gcps)
{
    QStringList entries;
    for (const BerlinGcp &gcp : gcps) {
        QStringList images;
        for (const auto &[image, pixel] : gcp.pixels)
            images << QStringLiteral("'%1': Vector2(%2, %3)").arg(image, number(pixel.x()), number(pixel.y()));
        entries << QStringLiteral("'%1': {%2}").arg(gcp.name, images.join(QStringLiteral(", ")));
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace korvenda::test
