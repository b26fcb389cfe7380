#pragma once

#include <functional>

namespace QmvUtils {

// Runs f on the GUI thread and returns once it has run; f's exception is
// rethrown here. Called on the GUI thread, f runs at once.
void runInMainThread(const std::function<void()> &f);

} // namespace QmvUtils
