#pragma once

#include "js/RawObject.h"

#include <QObject>
#include <QString>

#include <memory>

class HolmvarenContourLines;

namespace Holmvaren::js {

// Contour lines of the project as scripts see them. Made, kept and deleted
// by the script project object (its parent); refers to the lines weakly, and
// remove() raises the ReferenceError once they are gone.
class ContourLines : public QObject, public RawObject<HolmvarenContourLines>
{
    Q_OBJECT
    // Empty once the lines are gone; writing then does nothing.
    Q_PROPERTY(QString name READ getName WRITE setName)

public:
    ContourLines(Project *project, const std::shared_ptr<HolmvarenContourLines> &contours, QObject *parent);

    QString getName() const;
    void setName(const QString &name);

public slots:
    // Takes the lines out of the project; this wrapper is then no longer valid.
    void remove();
};

} // namespace Holmvaren::js
