#pragma once

#include <QString>

class Bundle;

// Writes the ";"-separated camera pose table of the bundle (one line per view
// in ascending id: position, yaw/pitch/roll, omega/phi/kappa, calibration);
// values a view or camera lacks are "nan". True when every write succeeded.
bool exportCameraPoses(const Bundle &bundle, const QString &path);
