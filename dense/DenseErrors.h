#pragma once

#include <QString>

#include <stdexcept>

// Returns the error of the dense road for a key of the translation context
// "HolReconstruction", with detail in brackets after the text when given.
std::runtime_error denseError(const char *key, const QString &detail = QString());
