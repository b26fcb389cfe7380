#include "camera/SensorDatabase.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

struct Tables
{
    std::mutex mutex;
    std::map<QByteArray, double> sensorWidths;
    std::map<QByteArray, double> focalLengths;
};

Tables &tables()
{
    static Tables instance;
    return instance;
}

QByteArray cameraKey(const QByteArray &model, const QByteArray &make)
{
    return QString::fromUtf8(make).simplified().toUtf8() + ' ' + QString::fromUtf8(model).simplified().toUtf8();
}

double lookUp(const std::map<QByteArray, double> &table, const QByteArray &key)
{
    const auto found = table.find(key);
    return found == table.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
}

// Called with the mutex held.
void loadInto(std::map<QByteArray, double> &table, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("Can't open file, error opening EXIF database");
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        const QStringList parts = line.split(QLatin1Char('#'), Qt::KeepEmptyParts);
        if (parts.size() != 2)
            throw std::runtime_error("Can't parse file, error parsing EXIF database (" + line.toStdString() + ")");
        table[parts[0].simplified().toUtf8()] = parts[1].toDouble();
    }
}

void ensureLoaded(Tables &t)
{
    if (t.sensorWidths.empty())
        loadInto(t.sensorWidths, QStringLiteral(":clist"));
}

} // namespace

double sensorWidthFor(const QByteArray &model, const QByteArray &make)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    ensureLoaded(t);
    return lookUp(t.sensorWidths, cameraKey(model, make));
}

void setSensorWidthFor(const QByteArray &model, const QByteArray &make, double width)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    ensureLoaded(t);
    t.sensorWidths[cameraKey(model, make)] = width;
}

double focalLengthFor(const QByteArray &model, const QByteArray &make)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    return lookUp(t.focalLengths, cameraKey(model, make));
}

void setFocalLengthFor(const QByteArray &model, const QByteArray &make, double focalLength)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.focalLengths[cameraKey(model, make)] = focalLength;
}

void loadSensorDatabase(const QString &path)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    loadInto(t.sensorWidths, path);
}
