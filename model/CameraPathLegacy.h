#pragma once

#include "io/base/LegacyBufferTable.h"
#include "model/CameraPath.h"

#include <cstdint>

class LegacyBufferBuilder;
class LegacyBufferVerifier;

// Adds one path table (positions, description, duration, created, modified)
// with its position and date-time tables; returns its reference.
uint64_t writeCameraPathsFlatBuffers(const CameraPath &path, LegacyBufferBuilder &builder);
// Makes a new path from a verified path table.
CameraPath::Ptr readCameraPathsFlatBuffers(const LegacyBufferTable &table);
// Verifies a path table: every reference inside the buffer, the centre and
// rotation structs 24 and 72 bytes and 8-byte aligned, the duration 4 bytes,
// and both date-time tables and every position's centre and rotation present.
bool verifyCameraPathTable(LegacyBufferVerifier &verifier, uint64_t table);
