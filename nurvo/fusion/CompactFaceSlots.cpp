#include "nurvo/fusion/CompactFaceSlots.h"

#include "nurvo/fusion/AdaptiveVoxelData.h"

void compactFaceSlots(std::uint32_t (&slots)[4]) {
  constexpr std::uint32_t empty = VoxelCell::emptySlot;
  int back = 4;
  for (int front = 0; front < 4; ++front) {
    if (slots[front] != empty) continue;
    do {
      --back;
    } while (back > front && slots[back] == empty);
    if (back <= front) return;
    slots[front] = slots[back];
    slots[back] = empty;
  }
}
