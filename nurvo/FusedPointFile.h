#pragma once

#include "nurvo/Point.h"

#include <memory>
#include <string>
#include <vector>

class AbstractProgress;

// The fused point file "fused.bin": the record count as unsigned 64-bit, then
// 36-byte records (position, normal and scale as floats, view index, red,
// green, blue, one zero byte), little-endian, nothing after them.

// Reads a cell file of the out-of-core octree into expanded points. Throws
// nurvo::IOError "Failed reading file" when it cannot be opened or its count
// does not match its length (checked before anything is allocated).
std::vector<Point> readCellPoints(const std::string &path);

// Creates (or empties) the fused point file with a count of 0; throws
// nurvo::IOError "Could not write to file" when it cannot be written.
void createFusedPointFile(const std::string &path);

// Counts one progress step (its check may throw the stop first), then, when
// points is not null, appends them to the existing file and raises its count.
// Throws nurvo::IOError "Could not write to file". Called by one thread at a time.
void appendPoints(const std::string &path, AbstractProgress *progress, std::unique_ptr<std::vector<Point>> points);

// Reads the whole fused point file. Throws nurvo::IOError when it is missing,
// shorter than 8 bytes or when its count disagrees with its length.
std::vector<Point> readFusedPoints(const std::string &path);
