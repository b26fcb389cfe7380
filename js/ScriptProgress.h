#pragma once

#include "core/Approximator.h"

namespace Holmvaren::js {

// A progress handle that nobody watches: scripts get no progress output and
// cannot pause or stop an operation. One per call.
struct ScriptProgress
{
    Approximator::RunControl control;
    Approximator::Keys keys{control};
    Approximator::Proxy proxy{&keys};
};

} // namespace Holmvaren::js
