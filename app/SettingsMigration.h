#pragma once

class QDir;
class QSettings;

// Copies every key of older that current lacks; older is left unchanged.
void copyMissingSettings(const QSettings &older, QSettings &current);

// Copies every readable file below older (hidden ones included) to the same
// relative path below current, creating folders as needed; existing files are
// never overwritten. Returns false when older is missing, current cannot be
// made or a copy failed (each failure is logged without a source file).
bool copyMissingFiles(const QDir &older, const QDir &current);
