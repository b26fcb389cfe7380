#pragma once

#include "js/RawObject.h"

#include <QJSValue>
#include <QObject>
#include <QString>

#include <memory>

class HolmvarenVolume;

namespace Holmvaren::js {

// A cut/fill volume of the project as scripts see it. Made, kept and
// deleted by the script project object (its parent); refers to the volume
// weakly, and every member but name raises the ReferenceError once the
// volume is gone.
class Volume : public QObject, public RawObject<HolmvarenVolume>
{
    Q_OBJECT
    // Empty once the volume is gone; writing then does nothing.
    Q_PROPERTY(QString name READ getName WRITE setName)
    // The figures as the calculation stored them; 0 once the volume is gone.
    Q_PROPERTY(double fill READ getFill)
    Q_PROPERTY(double cut READ getCut)
    // fill - cut.
    Q_PROPERTY(double net READ getNet)
    Q_PROPERTY(double area2D READ getArea2D)
    Q_PROPERTY(double area3D READ getArea3D)
    // A new array of new Vector2, the outline in order; 0 once the volume is gone.
    Q_PROPERTY(QJSValue perimeter READ getPerimeter)

public:
    Volume(Project *project, const std::shared_ptr<HolmvarenVolume> &volume, QObject *parent);

    QString getName() const;
    void setName(const QString &name);
    double getFill() const;
    double getCut() const;
    double getNet() const;
    double getArea2D() const;
    double getArea3D() const;
    QJSValue getPerimeter() const;

public slots:
    // Takes the volume out of the project; this wrapper is then no longer valid.
    void remove();

private:
    // field of the volume, or 0 (after the ReferenceError) once it is gone.
    double figure(double HolmvarenVolume::*field) const;
};

} // namespace Holmvaren::js
