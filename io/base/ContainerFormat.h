#pragma once

#include <cstdint>

namespace HolmvarenAvro {

// The first payload bytes of every container: "kvd" and 0x01.
constexpr uint8_t kMagic[4] = {'k', 'v', 'd', 0x01};
// Metadata key of the writer schema (compact JSON).
constexpr const char *kSchemaKey = "holmvaren.schema";

} // namespace HolmvarenAvro
