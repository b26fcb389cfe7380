#pragma once

// Include before any Qt header: TBB declares members named emit.
#include <tbb/flow_graph.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Approximator {
class Base;
}

// Streams the photographs of a list of views through a bounded flow graph:
// files are read one at a time (read), decoded in parallel (decode), and the
// decoded results are handed to one serial worker (work) in the order of the
// view list, so sums built by the worker do not depend on thread timing. At
// most gate views are between reading and the end of their worker call.
// checkPoint (may be null) is passed at the start of every read, decode and
// work call; an exception of any call cancels the graph and leaves this
// function once the calls already running have finished.
//
// read(viewId) -> Buffer; decode(Buffer &) -> Decoded; work(Decoded &).
template <typename Buffer, typename Decoded, typename Read, typename Decode, typename Work>
void streamViewImages(const std::vector<std::uint64_t> &viewIds, const Approximator::Base *checkPoint,
                      std::size_t gate, const Read &read, const Decode &decode, const Work &work);

#include "mesh/ViewImageStreamImpl.h"
