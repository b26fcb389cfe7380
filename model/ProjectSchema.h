#pragma once

#include "io/avro/Schema.h"

// Compiles ":/avro/project.json", afresh on every call. Throws
// std::runtime_error "Could not load project schema" when the resource cannot
// be opened and "Could not compile project schema" (after an "Avro error: "
// line on the standard error stream) when it does not compile.
avro::ValidSchema loadProjectSchema();
