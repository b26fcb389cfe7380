#pragma once

#include "model/LoadSaveFormat.h"

#include <QString>

#include <memory>
#include <vector>

class CsHandler;
class HolmvarenExternalView;

namespace Approximator {
class Proxy;
}

using ExternalViewList = std::vector<std::shared_ptr<HolmvarenExternalView>>;

// Saves views through format into path, with a copy of cs for the output
// coordinates; progress may be null. A failed save throws
// std::invalid_argument carrying the result's messages joined by blanks;
// other results are returned.
LoadSaveResult saveExternalViews(const std::shared_ptr<LoadSaveFormat<ExternalViewList>> &format,
                                 const ExternalViewList &views, const QString &path, Approximator::Proxy *progress,
                                 const CsHandler &cs);
