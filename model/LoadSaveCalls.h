#pragma once

#include "model/LoadSaveFormat.h"

#include <QString>

#include <memory>

class CsHandler;

namespace Approximator {
class Proxy;
}

// The options of one wrapper call: path, progress and a new copy of handler.
LoadSaveOptions makeLoadSaveOptions(const QString &path, Approximator::Proxy *progress, const CsHandler &handler);

// Throws std::invalid_argument with the messages joined by single blanks
// when the result carries the error bit.
void throwOnLoadSaveError(const LoadSaveResult &result);

// Saves object through format with a copy of handler; throws as
// throwOnLoadSaveError on failure, returns the result otherwise.
template <typename T>
LoadSaveResult saveThroughFormat(const std::shared_ptr<LoadSaveFormat<T>> &format, const T &object, const QString &path,
                                 Approximator::Proxy *progress, const CsHandler &handler)
{
    LoadSaveOptions options = makeLoadSaveOptions(path, progress, handler);
    const LoadSaveResult result = format->save(options, object);
    throwOnLoadSaveError(result);
    return result;
}
