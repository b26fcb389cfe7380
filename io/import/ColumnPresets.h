#pragma once

#include <QVariantList>

class DsvImporter;

// The common start of the text-file presets: the delimiter "\s" with runs
// counting as one, every column type cleared, then columns 0, 1, ... typed
// in order.
void applyWhiteSpaceColumnPreset(DsvImporter &importer, const QVariantList &columns);
