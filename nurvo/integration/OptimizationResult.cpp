#include "nurvo/integration/OptimizationResult.h"

#include <algorithm>
#include <stdexcept>

void OptimizationResult::merge(const OptimizationResult& other) {
  const std::size_t common = std::min(entries.size(), other.entries.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (entries[i].iteration != other.entries[i].iteration)
      throw std::runtime_error("optimization result merging iterations values must match exactly");
    entries[i].objective += other.entries[i].objective;
  }
  entries.insert(entries.end(), other.entries.begin() + std::ptrdiff_t(common), other.entries.end());
}

void OptimizationResult::append(const OptimizationResult& other) {
  const std::uint64_t shift = entries.empty() ? 0 : entries.back().iteration + 1;
  for (Entry e : other.entries) {
    e.iteration += shift;
    entries.push_back(e);
  }
}
