#include "camera/mvg/numeric/Histogram.h"
#include "camera/mvg/system/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

TEST(Histogram, BinsEdgesAndText)
{
    mvg::Histogram<float> h(0.0f, 5.0f, 20);
    const std::vector<float> values{0.0f, 0.1f, 0.25f, 4.99f, 5.0f, 7.0f, -1.0f, NAN};
    h.Add(values.begin(), values.end());
    const std::vector<std::size_t> &bins = h.GetHist();
    ASSERT_EQ(bins.size(), 20u);
    EXPECT_EQ(bins[0], 2u);  // 0 and 0.1
    EXPECT_EQ(bins[1], 1u);  // 0.25 starts bin 1
    EXPECT_EQ(bins[19], 1u); // 4.99; 5 is past the open top edge
    EXPECT_EQ(h.GetOverflow(), 2u);
    EXPECT_EQ(h.GetUnderflow(), 2u); // −1 and NaN

    mvg::Histogram<double> text(0.0, 180.25, 4);
    text.Add(100.0);
    EXPECT_EQ(text.ToString(""), "0\t|\t0\n45.1\t|\t0\n90.1\t|\t1\n135\t|\t0\n180\n");
    EXPECT_EQ(mvg::Histogram<double>(0.0, 2.0, 2).ToString("> "), "> 0\t|\t0\n> 1\t|\t0\n> 2\n");
}

TEST(Timer, MeasuresElapsedTime)
{
    mvg::system::Timer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(timer.elapsedMs(), 19.0);
    EXPECT_NEAR(timer.elapsed() * 1000.0, timer.elapsedMs(), 5.0);
    const double before = timer.elapsedMs();
    timer.reset();
    EXPECT_LT(timer.elapsedMs(), before);
}
