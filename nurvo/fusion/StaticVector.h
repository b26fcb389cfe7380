#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>

// A vector of at most N plain values stored in place, for small bounded lists inside parallel
// loops without heap allocation.
template <typename T, std::uint8_t N>
class StaticVector {
 public:
  StaticVector() = default;

  // Builds, from neighbour slots, the list of the slot values that are not the empty mark -1.
  template <std::size_t M>
  static StaticVector fromValidSlots(const std::uint32_t (&slotValues)[M]) {
    static_assert(M == N, "one slot per capacity entry");
    StaticVector v;
    for (std::uint32_t s : slotValues)
      if (s != 0xFFFFFFFFu) v.push_back(s);
    return v;
  }

  void push_back(const T& value) {
    if (mSize == N) throw std::length_error(std::string("StaticVector full (") + typeid(StaticVector).name() + ")");
    mSlots[mSize++] = value;
  }
  void pop_back() {
    if (mSize == 0) throw std::out_of_range("StaticVector empty");
    --mSize;
  }
  void clear() { mSize = 0; }

  std::size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  static constexpr std::size_t capacity() { return N; }

  T& operator[](std::size_t i) { return mSlots[i]; }
  const T& operator[](std::size_t i) const { return mSlots[i]; }
  T* begin() { return mSlots; }
  T* end() { return mSlots + mSize; }
  const T* begin() const { return mSlots; }
  const T* end() const { return mSlots + mSize; }

 private:
  T mSlots[N]{};
  std::uint8_t mSize = 0;
};
