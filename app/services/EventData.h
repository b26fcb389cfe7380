#pragma once

#include "app/services/AbstractEventLogger.h"

#include <Eigen/Core>

#include <QJsonObject>
#include <QVariantMap>

// The JSON object in which one stored event is posted: "id", "name",
// "typeId", "created", "clientId", "sessionId" and "data" (the data map's
// values through QJsonValue::fromVariant).
QJsonObject eventToJson(const AbstractEventLogger::Event &event);

// {"x", "y", "z"} of a vector, as doubles.
QVariantMap vectorToVariantMap(const Eigen::Vector3d &vector);
