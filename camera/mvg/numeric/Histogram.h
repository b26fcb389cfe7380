#pragma once

#include <cmath>
#include <cstddef>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

namespace mvg {

// Counts of values in equal bins over [start, end): bin k covers
// [start + k·w, start + (k+1)·w) with w = (end − start) / bins. Values below
// start, at or above end, or NaN are counted apart and never shown as bins.
template <typename T>
class Histogram
{
public:
    Histogram(T start = T(0), T end = T(1), std::size_t bins = 10)
        : mStart(start), mEnd(end), mCounts(bins == 0 ? 1 : bins, 0)
    {
    }

    // Adds one value.
    void Add(T value)
    {
        const double width = (double(mEnd) - double(mStart)) / double(mCounts.size());
        if (!(double(value) >= double(mStart)))
            ++mUnderflow;
        else if (!(double(value) < double(mEnd)) || !(width > 0.0))
            ++mOverflow;
        else {
            std::size_t bin = std::size_t((double(value) - double(mStart)) / width);
            if (bin >= mCounts.size()) // rounding just below end
                bin = mCounts.size() - 1;
            ++mCounts[bin];
        }
    }

    // Adds every value of [first, last).
    template <typename It>
    void Add(It first, It last)
    {
        for (; first != last; ++first)
            Add(T(*first));
    }

    const std::vector<std::size_t> &GetHist() const { return mCounts; }
    std::size_t GetUnderflow() const { return mUnderflow; }
    std::size_t GetOverflow() const { return mOverflow; }

    // Returns one line per bin, "prefix" then the bin's lower edge with 3
    // significant digits, "\t|\t", its count; then the range end the same way.
    std::string ToString(const std::string &prefix = std::string()) const
    {
        std::ostringstream os;
        os.precision(3);
        const double width = (double(mEnd) - double(mStart)) / double(mCounts.size());
        for (std::size_t k = 0; k < mCounts.size(); ++k)
            os << prefix << double(mStart) + double(k) * width << "\t|\t" << mCounts[k] << "\n";
        os << prefix << double(mEnd) << "\n";
        return os.str();
    }

private:
    T mStart;
    T mEnd;
    std::vector<std::size_t> mCounts;
    std::size_t mUnderflow = 0;
    std::size_t mOverflow = 0;
};

} // namespace mvg
