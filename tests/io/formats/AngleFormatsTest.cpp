#include "io/formats/AngleFormats.h"

#include <gtest/gtest.h>

TEST(AngleFormatsTest, DmsKnownAnswers)
{
    struct Case
    {
        double decimal;
        int degrees, minutes;
        double seconds;
    };
    const Case cases[] = {{45.5, 45, 30, 0.0}, {-45.5, -45, 30, 0.0}, {-0.5, 0, 30, 0.0}, {12.50416666666666, 12, 30, 15.0}};
    for (const Case &c : cases) {
        const Dms dms(c.decimal);
        EXPECT_EQ(dms.degrees, c.degrees) << c.decimal;
        EXPECT_EQ(dms.minutes, c.minutes) << c.decimal;
        EXPECT_NEAR(dms.seconds, c.seconds, 1e-6) << c.decimal;
        // The sign survives the record, also between -1 and 0 degrees.
        EXPECT_NEAR(dms.toDegrees(), c.decimal, 1e-12) << c.decimal;
    }
    EXPECT_NEAR(dmsToDegrees(12.9, 30.7, 15.0), 12.504166666666666, 1e-12);
    EXPECT_NEAR(dmsToDegrees(-0.0, 30.0, 0.0), -0.5, 1e-12);
    EXPECT_DOUBLE_EQ(gonToDegrees(100.0), 90.0);
    EXPECT_DOUBLE_EQ(degreesToGon(360.0), 400.0);
}
