#pragma once

#include <QString>

#include <chrono>

// Returns d as "1h 2m 5s", "1m 5s" or "5s" (whole seconds, truncated);
// a negative duration gives "0s".
QString formatDuration(std::chrono::nanoseconds d);
