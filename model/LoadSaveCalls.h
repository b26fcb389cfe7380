#pragma once

#include "model/LoadSaveFormat.h"

#include <QString>

class CsHandler;

namespace Approximator {
class Proxy;
}

// The options of one wrapper call: path, progress and a new copy of handler.
LoadSaveOptions makeLoadSaveOptions(const QString &path, Approximator::Proxy *progress, const CsHandler &handler);

// Throws std::invalid_argument with the messages joined by single blanks
// when the result carries the error bit.
void throwOnLoadSaveError(const LoadSaveResult &result);
