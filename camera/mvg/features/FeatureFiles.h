#pragma once

#include "camera/mvg/features/SIOPointFeature.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mvg::features {

// The feature file holds a 64-bit count and 16 bytes per keypoint; the
// descriptor file a 64-bit count and 128 bytes per descriptor. Both are
// little-endian without header; a file is valid only when its size is exactly
// what its count announces.
using SiftDescriptor = std::array<unsigned char, 128>;

// Writes keypoints; false when the file cannot be opened or a write fails.
bool writeFeatureFile(const std::string &path, const std::vector<SIOPointFeature> &features);
// Writes descriptors; false when the file cannot be opened or a write fails.
bool writeDescriptorFile(const std::string &path, const std::vector<SiftDescriptor> &descriptors);

// Reads keypoints; false (and features emptied) when the file is missing, or
// its size is not 8 + 16 N for its count N. Nothing is allocated before the
// count is checked against the file size. error (may be null) gets the reason.
bool readFeatureFile(const std::string &path, std::vector<SIOPointFeature> &features, std::string *error = nullptr);
// Reads descriptors under the same rules, with 8 + 128 M bytes for count M.
bool readDescriptorFile(const std::string &path, std::vector<SiftDescriptor> &descriptors,
                        std::string *error = nullptr);

} // namespace mvg::features
