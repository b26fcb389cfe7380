#pragma once

#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTransverseProfile.h"

#include <cmath>
#include <memory>

#include <QLineF>
#include <QString>
#include <QVector>

namespace reporttest {

// A computed profile along definition (origin height 100) with eleven
// section points between 1 and 3 m above its origin, evenly spaced along it.
inline HolmvarenProfile::Ptr section(int id, int groupId, const QString &name, QVector<QPointF> definition,
                                     bool transverse = false)
{
    HolmvarenProfile::Ptr p = transverse ? std::make_shared<HolmvarenTransverseProfile>()
                                         : std::make_shared<HolmvarenProfile>();
    p->setId(id);
    p->groupId = groupId;
    p->name = name;
    p->origin = {0.0, 0.0, 100.0};
    p->points3d = std::make_shared<HolmvarenPointCloud>();
    p->definitionLine = std::move(definition);
    double length = 0.0;
    for (int i = 1; i < p->definitionLine.size(); ++i)
        length += QLineF(p->definitionLine[i - 1], p->definitionLine[i]).length();
    for (int i = 0; i <= 10; ++i)
        p->points2d.append(QPointF(length * i / 10.0, 2.0 + std::sin(i)));
    p->line2d = p->points2d;
    return p;
}

} // namespace reporttest
