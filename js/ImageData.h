#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class HolmvarenImageSet;

namespace Holmvaren::js {

// One photograph of the project's image set for scripts. Every read asks the
// image set anew; a record whose image set is gone reads as empty. Made and
// deleted by the script project object, its parent.
class ImageData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QJSValue metadata READ metadata)

public:
    ImageData(const std::shared_ptr<HolmvarenImageSet> &imageSet, int viewId, QObject *parent);

    int id() const { return mViewId; }
    bool enabled() const;
    void setEnabled(bool enabled);
    // The file name without its last suffix.
    QString name() const;
    // The absolute path of the file.
    QString path() const;
    // A new plain object of what was read from the file: "camera" {make,
    // model}, "lens" {make, model}, "width", "height", "focalLength" (mm),
    // "focalLength35mm", "captureTime" (ISO 8601), "gps" {latitude, longitude,
    // altitude, relativeAltitude} (degrees, metres), "gimbal" and "flight"
    // {yaw, pitch, roll} (degrees); keys without a value are left out.
    // Undefined when the file gave nothing.
    QJSValue metadata() const;

private:
    std::weak_ptr<HolmvarenImageSet> mImageSet;
    int mViewId;
};

} // namespace Holmvaren::js
