#include "align/pairs/PutativeBatchMatching.h"

#include "align/cudasift/CudaException.h"
#include "core/Approximator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using Pair = std::pair<unsigned, unsigned>;

// Gives pair (a, b) (a + b) % 7 * 10 matches; counts batches in flight
// between a matcher and the end of their verification.
struct Flight
{
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::mutex mutex;
    std::map<Pair, int> matchedTimes;
};

class FakeMatcher : public pairs::PutativeBatchMatcher
{
public:
    FakeMatcher(Flight &flight, std::size_t limit, bool fail = false) : mFlight(flight), mLimit(limit), mFail(fail) {}
    std::size_t viewBatchLimit() const override { return mLimit; }
    void run(const std::shared_ptr<mvg::sfm::Regions_Provider> &, const PairSet &pairs, Approximator::Stepper *,
             mvg::matching::PairWiseMatchesContainer *output) override
    {
        if (mFail)
            throw CudaException("device lost");
        const int now = ++mFlight.inFlight;
        int seen = mFlight.maxInFlight;
        while (now > seen && !mFlight.maxInFlight.compare_exchange_weak(seen, now)) {
        }
        for (const Pair &pair : pairs) {
            {
                std::lock_guard<std::mutex> lock(mFlight.mutex);
                ++mFlight.matchedTimes[pair];
            }
            mvg::matching::IndMatches matches;
            for (unsigned k = 0; k < (pair.first + pair.second) % 7 * 10; ++k)
                matches.emplace_back(k, k);
            if (!matches.empty())
                output->insert({mvg::Pair(pair.first, pair.second), std::move(matches)});
        }
    }

private:
    Flight &mFlight;
    std::size_t mLimit;
    bool mFail;
};

std::vector<Pair> chainPairs(unsigned views)
{
    std::vector<Pair> pairs;
    for (unsigned a = 0; a < views; ++a)
        for (unsigned b = a + 1; b < std::min(views, a + 4); ++b)
            pairs.emplace_back(a, b);
    return pairs;
}

} // namespace

TEST(PutativeBatchMatching, BoundedBatchesAndVerificationOnTheCollector)
{
    const auto provider = std::make_shared<mvg::sfm::Regions_Provider>();
    const std::vector<Pair> pairs = chainPairs(60);
    for (std::size_t devices : {1u, 3u}) {
        Flight flight;
        std::vector<std::unique_ptr<FakeMatcher>> owned;
        std::vector<pairs::PutativeBatchMatcher *> matchers;
        for (std::size_t d = 0; d < devices; ++d) {
            owned.push_back(std::make_unique<FakeMatcher>(flight, 3 + d));
            matchers.push_back(owned.back().get());
        }
        std::map<Pair, std::size_t> verifiedSizes;
        const auto verify = [&](const mvg::matching::PairWiseMatches &candidates) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // slower than the matchers
            mvg::matching::PairWiseMatches verified;
            for (const auto &[pair, matches] : candidates) {
                verifiedSizes[{pair.first, pair.second}] = matches.size();
                verified.emplace(pair, mvg::matching::IndMatches(matches.begin(), matches.begin() + 2));
            }
            --flight.inFlight;
            return verified;
        };
        const PutativeMatchResult result =
            pairs::matchPutativeBatches(matchers, provider, pairs, 40, verify, nullptr, nullptr);

        EXPECT_LE(flight.maxInFlight.load(), int(2 * devices));
        EXPECT_EQ(flight.matchedTimes.size(), pairs.size());
        for (const auto &[pair, times] : flight.matchedTimes)
            EXPECT_EQ(times, 1);
        for (const Pair &pair : pairs) {
            const std::size_t count = (pair.first + pair.second) % 7 * 10;
            const mvg::Pair key(pair.first, pair.second);
            EXPECT_EQ(result.putativeCounts.count(pair), count ? 1u : 0u); // left out by the matcher: in neither map
            if (count) {
                EXPECT_EQ(result.putativeCounts.at(pair), count);
            }
            EXPECT_EQ(verifiedSizes.count(pair), count >= 40 ? 1u : 0u) << "40 verified, 30 only counted";
            EXPECT_EQ(result.geometricMatches.count(key), count >= 40 ? 1u : 0u);
        }
    }
}

TEST(PutativeBatchMatching, FailuresAndEmptyInput)
{
    const auto provider = std::make_shared<mvg::sfm::Regions_Provider>();
    Flight flight;
    FakeMatcher good(flight, 4), bad(flight, 4, true);
    const auto verify = [](const mvg::matching::PairWiseMatches &) { return mvg::matching::PairWiseMatches(); };
    // The CUDA exception leaves the graph as it is, for the selector's CPU road.
    EXPECT_THROW(pairs::matchPutativeBatches({&bad}, provider, chainPairs(30), 40, verify, nullptr, nullptr),
                 CudaException);

    // A stop reaches the caller as the stop, not as a CUDA failure.
    Approximator::Run stopped;
    stopped.control().stop();
    try {
        pairs::matchPutativeBatches({&good}, provider, chainPairs(10), 40, verify, &stopped.root(), nullptr);
        ADD_FAILURE() << "no stop";
    } catch (const CudaException &) {
        ADD_FAILURE() << "a stop is no CUDA failure";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(error.what(), QCoreApplication::translate("ApproximatorHalter", "stopped").toStdString());
    }

    const PutativeMatchResult empty = pairs::matchPutativeBatches({&good}, provider, {}, 40, verify, nullptr, nullptr);
    EXPECT_TRUE(empty.putativeCounts.empty());
    EXPECT_TRUE(empty.geometricMatches.empty());
}
