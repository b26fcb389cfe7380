#include "core/NameHelpers.h"

#include <QSet>

#include <gtest/gtest.h>

#include <limits>

namespace {

NamePattern pointPattern()
{
    return NamePattern("%1 (%2)", QRegularExpression("^(.+?)( \\(([0-9]+)\\))?$"));
}

QString uniqueAmong(const QSet<QString> &taken, const QString &name)
{
    return uniqueName(pointPattern(), [&](const QString &n) { return !taken.contains(n); }, name);
}

} // namespace

TEST(NameHelpers, UniqueNameContinuesTheNumber)
{
    EXPECT_EQ(uniqueAmong({}, "Point"), "Point");
    EXPECT_EQ(uniqueAmong({"Point"}, "Point"), "Point (1)");
    EXPECT_EQ(uniqueAmong({"Point", "Point (1)", "Point (2)"}, "Point"), "Point (3)");
    EXPECT_EQ(uniqueAmong({"Point (3)"}, "Point (3)"), "Point (4)");
    EXPECT_EQ(uniqueAmong({"Point (7)"}, "Point (7)"), "Point (8)");
    EXPECT_EQ(uniqueAmong({"GCP 5"}, "GCP 5"), "GCP 5 (1)");
    // Place markers in a base are kept as text.
    EXPECT_EQ(uniqueAmong({"A%2"}, "A%2"), "A%2 (1)");
}

struct Increment
{
    const char *name;
    const char *next;
};

class IncrementTrailingNumber : public ::testing::TestWithParam<Increment>
{
};

TEST_P(IncrementTrailingNumber, KeepsWidthWithLeadingZeros)
{
    EXPECT_EQ(incrementTrailingNumber(GetParam().name), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Names, IncrementTrailingNumber,
                         ::testing::Values(Increment{"Point009", "Point010"}, Increment{"Point99", "Point100"},
                                           Increment{"Station", "Station1"}, Increment{"7", "8"},
                                           Increment{"a0", "a1"}, Increment{"", "1"},
                                           Increment{"P1-09", "P1-10"},
                                           Increment{"x99999999999999999999", "x100000000000000000000"}));

TEST(NameHelpers, SuperscriptNumbers)
{
    EXPECT_EQ(superscriptNumber(-12), QString::fromUtf8("\u207B\u00B9\u00B2"));
    EXPECT_EQ(superscriptNumber(2), QString::fromUtf8("\u00B2"));
    EXPECT_EQ(superscriptNumber(3), QString::fromUtf8("\u00B3"));
    EXPECT_EQ(superscriptNumber(0), QString::fromUtf8("\u2070"));
    EXPECT_EQ(superscriptNumber(1234567890),
              QString::fromUtf8("\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079\u2070"));
    EXPECT_EQ(superscriptNumber(std::numeric_limits<int>::min()),
              QString::fromUtf8("\u207B\u00B2\u00B9\u2074\u2077\u2074\u2078\u00B3\u2076\u2074\u2078"));
}
