#include "camera/mvg/numeric/Statistics.h"

#include <algorithm>
#include <numeric>
#include <ostream>

namespace mvg {

MinMaxMeanMedian minMaxMeanMedian(std::vector<double> values)
{
    MinMaxMeanMedian result;
    if (values.empty())
        return result;
    std::sort(values.begin(), values.end());
    result.min = values.front();
    result.max = values.back();
    result.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    result.median = values[values.size() / 2];
    return result;
}

void printMinMaxMeanMedian(std::ostream &os, const std::vector<double> &values)
{
    const MinMaxMeanMedian s = minMaxMeanMedian(values);
    os << "\n"
       << "\t min: " << s.min << "\n"
       << "\t mean: " << s.mean << "\n"
       << "\t median: " << s.median << std::endl
       << "\t max: " << s.max << std::endl;
}

} // namespace mvg
