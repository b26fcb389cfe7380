#pragma once

#include <QString>

namespace synthetic {

// Returns the folder of a preset rendered with a seed, inside the build
// tree (build/synthetic/<preset>-<seed>). The first caller renders it with
// korvenda_synthetic_scene; concurrent test processes wait on a lock file;
// later callers reuse it until the generator program changes. Returns an
// empty string, with the reason in error, when rendering fails.
QString presetFolder(const QString &preset, quint64 seed = 1, QString *error = nullptr);

} // namespace synthetic
