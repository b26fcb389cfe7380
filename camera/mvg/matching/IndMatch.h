#pragma once

#include "camera/mvg/Types.h"

#include <map>
#include <tuple>
#include <vector>

namespace mvg::matching {

// A correspondence: feature i_ of the first view, feature j_ of the second.
struct IndMatch
{
    IndMatch() = default;
    IndMatch(IndexT i, IndexT j) : i_(i), j_(j) {}

    bool operator==(const IndMatch &o) const { return i_ == o.i_ && j_ == o.j_; }
    bool operator!=(const IndMatch &o) const { return !(*this == o); }
    bool operator<(const IndMatch &o) const { return std::tie(i_, j_) < std::tie(o.i_, o.j_); }

    IndexT i_ = 0;
    IndexT j_ = 0;
};

using IndMatches = std::vector<IndMatch>;

// Where a matcher puts the matches of each pair.
class PairWiseMatchesContainer
{
public:
    virtual ~PairWiseMatchesContainer() = default;
    // Adds the matches of a pair; an entry already present stays unchanged.
    virtual void insert(std::pair<Pair, IndMatches> &&pairMatches) = 0;
};

// Matches per ordered view pair.
class PairWiseMatches : public PairWiseMatchesContainer, public std::map<Pair, IndMatches>
{
public:
    void insert(std::pair<Pair, IndMatches> &&pairMatches) override
    {
        std::map<Pair, IndMatches>::insert(std::move(pairMatches));
    }
    using std::map<Pair, IndMatches>::insert;
};

// Returns the pairs that have an entry.
inline Pair_Set getPairs(const PairWiseMatches &matches)
{
    Pair_Set pairs;
    for (const auto &entry : matches)
        pairs.insert(entry.first);
    return pairs;
}

} // namespace mvg::matching
