#pragma once

#include "io/avro/Schema.h"

// Compiles ":/avro/project.json", afresh on every call. Throws
// std::runtime_error "Could not load project schema" when the resource cannot
// be opened and "Could not compile project schema" (after an "Avro error: "
// line on the standard error stream) when it does not compile.
avro::ValidSchema loadProjectSchema();
// Compiles the schema in resource as loadProjectSchema does, throwing
// std::runtime_error loadError when the resource cannot be opened.
avro::ValidSchema loadSchemaResource(const char *resource, const char *loadError);
