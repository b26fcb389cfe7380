#include "nurvo/fusion/LinearOctree.h"

#include "nurvo/fusion/LeafCollector.h"
#include "nurvo/fusion/MergeSortedRanges.h"
#include "nurvo/fusion/ScaleData.h"
#include "nurvo/fusion/StaticVector.h"

#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <functional>

namespace {

template <typename Node>
bool byKey(const Node& a, const Node& b) {
  return a.first < b.first;
}

}  // namespace

template <typename T, typename Combine>
void LinearOctree<T, Combine>::sortParallel() {
  if (nodes.size() < 500)
    std::sort(nodes.begin(), nodes.end(), byKey<Node>);
  else
    tbb::parallel_sort(nodes.begin(), nodes.end(), byKey<Node>);
}

template <typename T, typename Combine>
void LinearOctree<T, Combine>::linearize() {
  if (nodes.size() < 2) return;
  Combine combine;
  std::size_t kept = 0;
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    Node& p = nodes[i];
    Node& next = nodes[i + 1];
    if (p.first == next.first)
      next.second = combine(p.second, next.second);
    else if (!p.first.isAncestorOf(next.first))
      nodes[kept++] = p;
  }
  nodes[kept++] = nodes.back();
  nodes.resize(kept);
}

template <typename T, typename Combine>
void LinearOctree<T, Combine>::mergeLinear(const LinearOctree& other) {
  if (nodes.empty()) {
    nodes = other.nodes;
    return;
  }
  if (other.nodes.empty()) return;
  Combine combine;
  const std::size_t own = nodes.size();
  nodes.resize(own + other.nodes.size());
  std::move_backward(nodes.begin(), nodes.begin() + own, nodes.end());
  std::size_t a = other.nodes.size();  // own nodes now at [a, size)
  const std::size_t aEnd = nodes.size();
  std::size_t b = 0;
  const std::size_t bEnd = other.nodes.size();
  std::size_t out = 0;
  while (a != aEnd || b != bEnd) {
    // Equal keys: the other octree's node first.
    const bool takeOther = a == aEnd || (b != bEnd && !(nodes[a].first < other.nodes[b].first));
    const Node taken = takeOther ? other.nodes[b++] : nodes[a++];
    if (out == 0) {
      nodes[out++] = taken;
      continue;
    }
    Node& last = nodes[out - 1];
    if (last.first == taken.first)
      last.second = combine(last.second, taken.second);
    else if (last.first.isAncestorOf(taken.first))
      last = taken;
    else
      nodes[out++] = taken;
  }
  nodes.resize(out);
}

template <typename T, typename Combine>
void LinearOctree<T, Combine>::clearAndMergeFromMultiple(const std::vector<LinearOctree>& parts) {
  nodes.clear();
  std::size_t total = 0;
  for (const LinearOctree& part : parts) total += part.nodes.size();
  if (nodes.capacity() < total) nodes.reserve(total);
  std::vector<std::pair<const Node*, const Node*>> ranges;
  for (const LinearOctree& part : parts)
    if (!part.nodes.empty()) ranges.emplace_back(part.nodes.data(), part.nodes.data() + part.nodes.size());
  auto notAncestor = [](const Node& pending, const Node& next) { return !pending.first.isAncestorOf(next.first); };
  LeafCollector<Node, decltype(notAncestor)> collector(nodes, notAncestor);
  mergeSortedRanges<Node, Combine>(ranges, collector, [] {});
  collector.flush();
  if (nodes.capacity() > nodes.size()) std::vector<Node>(nodes.begin(), nodes.end()).swap(nodes);
}

template <typename T, typename Combine>
void LinearOctree<T, Combine>::balance(NeighbourhoodKind kind, bool sort, bool linearizeFirst) {
  if (sort) std::sort(nodes.begin(), nodes.end(), byKey<Node>);
  if (linearizeFirst) linearize();
  if (nodes.empty()) nodes.emplace_back(MortonCode{}, T{});
  if (nodes.size() == 1 && nodes.front().first == MortonCode{}) return;

  std::vector<LinearOctree> buckets(MortonCode::maxLevel + 1);
  for (const Node& node : nodes) buckets[node.first.level].nodes.push_back(node);
  nodes.clear();

  LinearOctree siblings, parents, neighbours;
  Combine combine;
  for (int level = MortonCode::maxLevel; level >= 1; --level) {
    LinearOctree& bucket = buckets[level];
    if (bucket.nodes.empty()) continue;

    // Sibling completion, one group of consecutive cells per parent.
    siblings.nodes.clear();
    parents.nodes.clear();
    std::size_t i = 0;
    while (i < bucket.nodes.size()) {
      const MortonCode parent = bucket.nodes[i].first.parent();
      bool present[8] = {};
      for (; i < bucket.nodes.size() && bucket.nodes[i].first.parent() == parent; ++i)
        present[bucket.nodes[i].first.childIndex()] = true;
      parents.nodes.emplace_back(parent, T{});
      StaticVector<MortonCode, 8> missing;
      for (std::uint8_t c = 0; c < 8; ++c)
        if (!present[c]) missing.push_back(parent.child(c));
      for (const MortonCode& key : missing) siblings.nodes.emplace_back(key, T{});
    }
    bucket.mergeLinear(siblings);
    if (level == 1) break;

    // Neighbours of the parents at the parents' level, except the parents' own siblings.
    neighbours.nodes.clear();
    for (const Node& p : parents.nodes) {
      const MortonCode grand = p.first.parent();
      for (int list = kind; list >= 0 && list <= 2; ++list)
        for (int e = 0; e < neighbourOffsets::counts[list]; ++e) {
          const NeighbourOffset& o = neighbourOffsets::offset(list, e);
          bool outside = false;
          const MortonCode n = p.first.neighbour(o[0] + 1, o[1] + 1, o[2] + 1, outside);
          if (outside || n.cut(grand.level) == grand) continue;
          neighbours.nodes.emplace_back(n, T{});
        }
    }
    std::sort(neighbours.nodes.begin(), neighbours.nodes.end(), byKey<Node>);
    std::size_t out = 0;
    for (std::size_t k = 0; k < neighbours.nodes.size(); ++k) {
      if (out > 0 && neighbours.nodes[out - 1].first == neighbours.nodes[k].first)
        neighbours.nodes[out - 1] = {neighbours.nodes[k].first,
                                     combine(neighbours.nodes[out - 1].second, neighbours.nodes[k].second)};
      else
        neighbours.nodes[out++] = neighbours.nodes[k];
    }
    neighbours.nodes.resize(out);
    neighbours.mergeLinear(parents);
    buckets[level - 1].mergeLinear(neighbours);
  }
  clearAndMergeFromMultiple(buckets);
}

template <typename T, typename Combine>
void LinearOctree<T, Combine>::balanceParallel(NeighbourhoodKind kind, bool sort, bool linearizeFirst,
                                               std::uint64_t threads) {
  if (sort) sortParallel();
  if (linearizeFirst) linearize();
  const std::uint64_t n =
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, tbb::this_task_arena::max_concurrency()));
  if (n == 1) {
    balance(kind, false, false);
    return;
  }
  std::vector<LinearOctree> parts(n);
  const std::size_t chunk = nodes.size() / n;
  for (std::uint64_t k = 0; k < n; ++k) {
    const auto first = nodes.begin() + static_cast<std::ptrdiff_t>(k * chunk);
    const auto last = k + 1 == n ? nodes.end() : nodes.begin() + static_cast<std::ptrdiff_t>((k + 1) * chunk);
    parts[k].nodes.assign(first, last);
  }
  nodes.clear();
  tbb::task_group group;
  for (LinearOctree& part : parts) group.run([&part, kind] { part.balance(kind, false, false); });
  group.wait();
  if (n <= 3) {
    clearAndMergeFromMultiple(parts);
    return;
  }
  while (parts.size() > 1) {
    tbb::task_group merges;
    for (std::size_t j = 0; j < parts.size() / 2; ++j)
      merges.run([&parts, j] {
        parts[2 * j].mergeLinear(parts[2 * j + 1]);
        std::vector<Node>().swap(parts[2 * j + 1].nodes);
      });
    merges.wait();
    std::vector<LinearOctree> remaining;
    remaining.reserve((parts.size() + 1) / 2);
    for (std::size_t j = 0; j < parts.size(); j += 2) remaining.push_back(std::move(parts[j]));
    parts.swap(remaining);
  }
  nodes.swap(parts.front().nodes);
}

template class LinearOctree<ScaleData, std::plus<ScaleData>>;
template class LinearOctree<int, std::plus<int>>;
