#pragma once

#include "camera/Bundle.h"

#include <QList>
#include <QString>

#include <map>
#include <utility>

namespace Approximator {
class Proxy;
}

// Source view id -> ((row, column) -> tile view id).
using TileViewMap = std::map<Bundle::Id, std::map<std::pair<int, int>, Bundle::Id>>;

// Splits length into n parts that add up to it, the larger first: 10 in 3
// gives 4, 3, 3. Empty for n <= 0.
QList<int> splitSizes(int length, int n);

// Returns the stored image path of tile (row, column): "<folder>/<base>_<row>_<column>.<extension>".
QString tileImagePath(const QString &imagePath, int row, int column);

// Builds into target (not source) the scene of rows x columns overlapping
// tiles (5 pixels into each neighbour) of every pinhole-family view: one
// camera per tile with the principal point moved into the tile, tie-point
// observations moved to the tile whose own area holds them. New intrinsic
// and view ids count from 0 in the order source id, row, column. tileViews
// (may be null) receives the tile table.
void splitBundle(const Bundle &source, Bundle &target, int rows, int columns, TileViewMap *tileViews);

// splitBundle, and in image mode (both folders given) writes every tile of
// every oriented view below outputFolder and then removes the view's source
// image, but only when it lies inside outputFolder and every tile was
// written. Tile paths that would leave outputFolder (absolute or "..") are
// refused. A null target uses a temporary bundle. Throws "stopped" on a stop.
void convertToSplitScene(const Bundle &source, int rows, int columns, Bundle *target, const QString &imageFolder,
                         const QString &outputFolder, int quality, Approximator::Proxy *progress);
