#pragma once

#include <iosfwd>
#include <vector>

namespace mvg {

// Minimum, mean, median and maximum of a range. The median is the element at index
// count / 2 of the sorted values (the upper middle one for an even count); an empty
// range gives 0 for all four.
struct MinMaxMeanMedian
{
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
    double median = 0.0;
};

MinMaxMeanMedian minMaxMeanMedian(std::vector<double> values);

// Writes the four figures as the statistics block of the solvers' logs:
// "\n\t min: ...\n\t mean: ...\n\t median: ...\n\t max: ...\n".
void printMinMaxMeanMedian(std::ostream &os, const std::vector<double> &values);

} // namespace mvg
