#pragma once

#include "io/base/LegacyBufferTable.h"

#include <cstdint>
#include <memory>

class AbstractImageContainer;
class CompressedRgbaImageContainer;
class LegacyBufferBuilder;
class LegacyBufferVerifier;

// The ImageTable of the legacy project layout: field 0 the encoded image
// bytes, field 1 the encoding's name (written, never read).

// A table from a bytes vector and a format string already built (either may be 0).
uint64_t createImageTable(LegacyBufferBuilder &builder, uint64_t bytes, uint64_t format);
// Builds the bytes vector, the format string and the table.
uint64_t writeImageTable(LegacyBufferBuilder &builder, const char *bytes, int length, const char *format);
// The bytes of a verified image table; empty for a null table or no bytes.
LegacyBufferTable::Vector imageTableBytes(const LegacyBufferTable &table);
bool verifyImageTable(LegacyBufferVerifier &verifier, uint64_t table);

// The colour table and, when the image has an alpha channel, the alpha
// table of an image, compressed first when it is of another kind.
struct ImageTables
{
    uint64_t colour = 0;
    uint64_t alpha = 0;
};
ImageTables writeImageTables(LegacyBufferBuilder &builder, const AbstractImageContainer *image);
// A compressed image from a colour and an alpha table (either may be null).
std::unique_ptr<CompressedRgbaImageContainer> readImageTables(const LegacyBufferTable &colour,
                                                              const LegacyBufferTable &alpha);
