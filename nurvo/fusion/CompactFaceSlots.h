#pragma once

#include <cstdint>

// Moves the filled slots of one face to its front, filling holes from the end:
// [a, -1, b, c] becomes [a, c, b, -1]; empty slots hold all bits set.
void compactFaceSlots(std::uint32_t (&slots)[4]);
