#pragma once

#include "io/base/LegacyBufferTable.h"

#include <QDateTime>

#include <cstdint>

class LegacyBufferBuilder;
class LegacyBufferVerifier;

// Date-time table of the legacy project layout: field 0 (vtable byte 4) is
// the ISO 8601 text, absent for an invalid date-time.
uint64_t buildDateTimeTable(LegacyBufferBuilder &builder, const QDateTime &dateTime);
// Reads a date-time table; an absent text gives an invalid date-time.
QDateTime readDateTimeTable(const LegacyBufferTable &table);
// Verifies the fields of a date-time table.
bool verifyDateTimeTable(LegacyBufferVerifier &verifier, uint64_t table);
