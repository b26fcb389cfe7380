#pragma once

#include "model/LoadSaveFormat.h"

#include <QString>

// The translation of key in the context "LoadSaveMessages" ("file_error",
// "save_point_cloud_error" ...).
QString loadSaveMessage(const QString &key);

// An Error result with the one message "<operation> of <label> - <reason>":
// operationKey such as "save_mesh_error", reasonKey such as "write_error".
LoadSaveResult loadSaveError(const char *operationKey, const QString &label, const char *reasonKey);

// An Error result with one untranslated message (the unsupported loads).
LoadSaveResult loadSaveFailure(const QString &message);

// The load of a format that cannot read: "Error at loading file - unknown format".
LoadSaveResult unknownFormatLoad();

// The load of a format that has none: throws std::runtime_error "Not implemented".
[[noreturn]] void throwNotImplemented();
