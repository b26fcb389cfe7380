#include "camera/mvg/numeric/Statistics.h"

#include <sstream>

#include <gtest/gtest.h>

TEST(StatisticsTest, FourFiguresAndTheirBlock)
{
    const mvg::MinMaxMeanMedian s = mvg::minMaxMeanMedian({4, 1, 3, 2});
    EXPECT_EQ(s.min, 1);
    EXPECT_EQ(s.mean, 2.5);
    EXPECT_EQ(s.median, 3); // upper middle element of an even count
    EXPECT_EQ(s.max, 4);

    std::ostringstream os;
    mvg::printMinMaxMeanMedian(os, {4, 1, 3, 2});
    EXPECT_EQ(os.str(), "\n\t min: 1\n\t mean: 2.5\n\t median: 3\n\t max: 4\n");

    std::ostringstream empty;
    mvg::printMinMaxMeanMedian(empty, {});
    EXPECT_EQ(empty.str(), "\n\t min: 0\n\t mean: 0\n\t median: 0\n\t max: 0\n");
}
