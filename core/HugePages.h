#pragma once

#include <cstddef>

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes)
// with huge pages, so that filling a large fresh array costs a few page
// faults instead of one per 4 KiB. Only advice: does nothing where the
// system offers none, and never changes the contents.
void adviseHugePages(const void *data, std::size_t bytes);
