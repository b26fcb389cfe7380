#include "nurvo/fusion/StaticVector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

TEST(StaticVectorTest, FullAndEmptyThrowAndLeaveTheElements) {
  StaticVector<std::uint32_t, 8> v;
  for (std::uint32_t i = 0; i < 8; ++i) v.push_back(i * 10);
  try {
    v.push_back(99);
    FAIL() << "a ninth element was accepted";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "StaticVector full (12StaticVectorIjLh8EE)");
  }
  EXPECT_EQ(std::vector<std::uint32_t>(v.begin(), v.end()),
            (std::vector<std::uint32_t>{0, 10, 20, 30, 40, 50, 60, 70}));
  v.pop_back();
  EXPECT_EQ(v.size(), 7u);
  v.clear();
  try {
    v.pop_back();
    FAIL() << "popping an empty vector succeeded";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "StaticVector empty");
  }
}

TEST(StaticVectorTest, FromValidSlotsKeepsSlotOrder) {
  const std::uint32_t none[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  EXPECT_TRUE((StaticVector<std::uint32_t, 8>::fromValidSlots(none).empty()));
  const std::uint32_t some[8] = {~0u, 4, ~0u, 0, 7, ~0u, ~0u, 2};
  const auto v = StaticVector<std::uint32_t, 8>::fromValidSlots(some);
  EXPECT_EQ(std::vector<std::uint32_t>(v.begin(), v.end()), (std::vector<std::uint32_t>{4, 0, 7, 2}));
  const std::uint32_t four[4] = {3, ~0u, 1, ~0u};
  const auto w = StaticVector<std::uint32_t, 4>::fromValidSlots(four);
  EXPECT_EQ(std::vector<std::uint32_t>(w.begin(), w.end()), (std::vector<std::uint32_t>{3, 1}));
}
