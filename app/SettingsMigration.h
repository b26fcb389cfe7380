#pragma once

class QSettings;

// Copies every key of older that current lacks; older is left unchanged.
void copyMissingSettings(const QSettings &older, QSettings &current);

