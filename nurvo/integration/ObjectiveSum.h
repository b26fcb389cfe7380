#pragma once

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

// Sums term(i) over the octree's set A in one double accumulator per worker thread.
template <typename Octree, typename Term>
float objectiveSum(const Octree& octree, const Term& term) {
  tbb::enumerable_thread_specific<double> sums(0.0);
  tbb::parallel_for(tbb::blocked_range<unsigned>(0, unsigned(octree.setASize), 1),
                    [&](const tbb::blocked_range<unsigned>& r) {
                      double& sum = sums.local();
                      for (unsigned i = r.begin(); i != r.end(); ++i) sum += term(i);
                    });
  double total = 0;
  for (double s : sums) total += s;
  return float(total);
}
