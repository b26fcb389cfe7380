#include "model/OrthophotoWorldInfo.h"

#include "crs/CsHandler.h"

#include <cmath>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

void OrthophotoWorldInfo::pixelToWorld(double px, double py, double &x, double &y) const
{
    const double u = px - 0.5;
    const double v = py - 0.5;
    x = scale.x() * u + skew.x() * v + position.x();
    y = skew.y() * u + scale.y() * v + position.y();
}

QPointF OrthophotoWorldInfo::pixelToWorld(const QPointF &pixel) const
{
    double x = 0.0;
    double y = 0.0;
    pixelToWorld(pixel.x(), pixel.y(), x, y);
    return QPointF(x, y);
}

void OrthophotoWorldInfo::worldToPixel(double x, double y, double &px, double &py) const
{
    const double det = determinant();
    const double dx = x - position.x();
    const double dy = y - position.y();
    px = (scale.y() * dx - skew.x() * dy) / det + 0.5;
    py = (scale.x() * dy - skew.y() * dx) / det + 0.5;
}

QPointF OrthophotoWorldInfo::worldToPixel(const QPointF &world) const
{
    double px = 0.0;
    double py = 0.0;
    worldToPixel(world.x(), world.y(), px, py);
    return QPointF(px, py);
}

Eigen::Vector2d OrthophotoWorldInfo::worldToPixel(const Eigen::Vector3d &point) const
{
    const double distance = planeNormal.dot(point) + planeOffset;
    const Eigen::Vector3d projected = point - distance * planeNormal;
    Eigen::Vector2d pixel;
    worldToPixel(planeU.dot(projected), planeV.dot(projected), pixel.x(), pixel.y());
    return pixel;
}

void OrthophotoWorldInfo::pixelToWorld3D(double px, double py, double &X, double &Y, double &Z) const
{
    const Eigen::Vector3d point = pixelToWorld3D(QPointF(px, py));
    X = point.x();
    Y = point.y();
    Z = point.z();
}

Eigen::Vector3d OrthophotoWorldInfo::pixelToWorld3D(const QPointF &pixel) const
{
    double s = 0.0;
    double t = 0.0;
    pixelToWorld(pixel.x(), pixel.y(), s, t);
    return s * planeU + t * planeV;
}

double OrthophotoWorldInfo::determinant() const
{
    return scale.x() * scale.y() - skew.x() * skew.y();
}

void OrthophotoWorldInfo::readWorldFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("World Info could not be loaded");
    // World files hold one number a line; any white space separates them.
    const QStringList words =
        QString::fromLatin1(file.read(64 * 1024)).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.size() < 6)
        throw std::runtime_error("World Info could not be loaded");
    double values[6] = {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        values[i] = words[i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            throw std::runtime_error("World Info could not be loaded");
    }
    OrthophotoWorldInfo read = *this;
    read.scale = {values[0], values[3]};
    read.skew = {values[2], values[1]};
    read.position = {values[4], values[5]};
    if (read.determinant() == 0.0 || !std::isfinite(read.determinant()))
        throw std::runtime_error("World Info could not be loaded");
    *this = read;
}

OrthophotoWorldInfo convertWorldInfo(const OrthophotoWorldInfo &info, const CsHandler &cs, bool toDisplay)
{
    OrthophotoWorldInfo result;
    const double factor = cs.horizontalUnit().factor;
    if (toDisplay) {
        result.position = {cs.firstValue(info.position.x(), info.position.y()),
                           cs.secondValue(info.position.x(), info.position.y())};
        result.scale = info.scale / factor;
        result.skew = info.skew / factor;
    } else {
        double x = 0.0;
        double y = 0.0;
        cs.setFirstValue(x, y, info.position.x());
        cs.setSecondValue(x, y, info.position.y());
        result.position = {x, y};
        result.scale = info.scale * factor;
        result.skew = info.skew * factor;
    }
    return result;
}

QString worldFileSuffix(const QString &imageSuffix)
{
    if (imageSuffix.isEmpty())
        return QStringLiteral("w");
    return QStringLiteral("%1%2w").arg(imageSuffix.front()).arg(imageSuffix.back());
}

QString worldFilePath(const QString &imagePath)
{
    const QFileInfo image(imagePath);
    const QString name = QStringLiteral("%1.%2").arg(image.completeBaseName(), worldFileSuffix(image.suffix()));
    return QFileInfo(image.dir(), name).absoluteFilePath();
}
