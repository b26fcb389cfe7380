#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// K-way merge of sorted node ranges into `collector`, folding equal keys with Combine.
// `progress` is called before every 1000th node.
template <typename Node, typename Combine, typename Collector, typename Progress>
void mergeSortedRanges(const std::vector<std::pair<const Node*, const Node*>>& ranges, Collector& collector,
                       Progress&& progress) {
  if (ranges.empty()) return;
  Combine combine;
  Node current{};
  std::size_t seen = 0;
  auto fold = [&](const Node& node) {
    if (seen++ % 1000 == 0) progress();
    if (current.first < node.first) {
      collector.add(current);
      current = node;
    } else {
      current.second = combine(current.second, node.second);
    }
  };
  if (ranges.size() == 1) {
    const Node* it = ranges[0].first;
    current = *it++;
    for (; it != ranges[0].second; ++it) fold(*it);
  } else if (ranges.size() == 2) {
    const Node *a = ranges[0].first, *aEnd = ranges[0].second;
    const Node *b = ranges[1].first, *bEnd = ranges[1].second;
    auto take = [&]() -> const Node& {
      if (b == bEnd || (a != aEnd && !(b->first < a->first))) return *a++;
      return *b++;
    };
    current = take();
    while (a != aEnd || b != bEnd) fold(take());
  } else {
    using Cursor = std::pair<const Node*, const Node*>;
    std::vector<Cursor> heap(ranges.begin(), ranges.end());
    auto later = [](const Cursor& x, const Cursor& y) { return y.first->first < x.first->first; };
    std::make_heap(heap.begin(), heap.end(), later);
    auto pop = [&]() -> const Node& {
      std::pop_heap(heap.begin(), heap.end(), later);
      Cursor& c = heap.back();
      const Node& node = *c.first++;
      if (c.first == c.second)
        heap.pop_back();
      else
        std::push_heap(heap.begin(), heap.end(), later);
      return node;
    };
    current = pop();
    while (!heap.empty()) fold(pop());
  }
  collector.add(current);
}
