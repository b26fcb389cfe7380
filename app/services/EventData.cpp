#include "app/services/EventData.h"

#include "app/services/TransformModel.h"

#include <QJsonValue>

QJsonObject eventToJson(const AbstractEventLogger::Event &event)
{
    QJsonObject data;
    for (auto it = event.data.cbegin(); it != event.data.cend(); ++it)
        data.insert(it.key(), QJsonValue::fromVariant(it.value()));
    QJsonObject object;
    object.insert(QStringLiteral("id"), event.uuid);
    object.insert(QStringLiteral("name"), event.name);
    object.insert(QStringLiteral("typeId"), event.type);
    object.insert(QStringLiteral("created"), event.datetime);
    object.insert(QStringLiteral("clientId"), event.clientID);
    object.insert(QStringLiteral("sessionId"), event.sessionID);
    object.insert(QStringLiteral("data"), data);
    return object;
}

QVariantMap vectorToVariantMap(const Eigen::Vector3d &vector)
{
    return {{QStringLiteral("x"), vector.x()}, {QStringLiteral("y"), vector.y()}, {QStringLiteral("z"), vector.z()}};
}

QVariantMap TransformModel::toEventData(const QStringList &targetObjects, bool transformProject) const
{
    const QVariantMap rotation{{QStringLiteral("omega"), mRotation.x()},
                               {QStringLiteral("phi"), mRotation.y()},
                               {QStringLiteral("kappa"), mRotation.z()}};
    return {{QStringLiteral("offset"), vectorToVariantMap(mOffset)},
            {QStringLiteral("rotation"), rotation},
            {QStringLiteral("transformation_point"), vectorToVariantMap(mPoint)},
            {QStringLiteral("scale"), mScale},
            {QStringLiteral("target_objects"), targetObjects},
            {QStringLiteral("transform_project"), transformProject}};
}
