#pragma once

#include <cstdint>
#include <vector>

// The objective history of an optimisation, entries in increasing order of iteration.
struct OptimizationResult {
  struct Entry {
    std::uint64_t iteration = 0;
    float objective = 0.f;
  };

  // Adds the other history's objectives entry by entry and appends its surplus entries; throws
  // std::runtime_error when overlapping entries differ in iteration (earlier ones stay added).
  void merge(const OptimizationResult& other);
  // Appends the other history with its iterations shifted past this history's last one.
  void append(const OptimizationResult& other);

  std::vector<Entry> entries;
};
