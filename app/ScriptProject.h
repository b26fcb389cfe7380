#pragma once

#include <QString>

#include <memory>

class HolmvarenProject;

// Whether path ends, ignoring case, with a project extension ("Kvp" or the
// legacy "Kvproject"); a plain suffix test, no dot required.
bool isProjectFileName(const QString &path);

// Loads the project of script mode with its image metadata read; null when
// the loader does not recognise the name. Throws when the file is missing or
// cannot be read.
std::shared_ptr<HolmvarenProject> loadScriptProject(const QString &path);
