#pragma once

#include "model/HolmvarenCloud.h"

#include <memory>
#include <vector>

#include <QString>

class CsHandler;

namespace Approximator {
class Proxy;
}

// Result of a format operation: code 1 on success; LoadSaveErrorBit set on failure.
using LoadSaveResult = HolmvarenCloud::LoadSaveResult;

constexpr int LoadSaveErrorBit = 4;

// Returns true when the result's code carries the error bit.
inline bool isLoadSaveError(const LoadSaveResult &result)
{
    return (result.code & LoadSaveErrorBit) != 0;
}

// What every save and load takes.
struct LoadSaveOptions
{
    QString fileName;
    // Not owned; may be null.
    Approximator::Proxy *progress = nullptr;
    // The coordinates of the values in the file; a copy owned by the operation.
    std::shared_ptr<CsHandler> csHandler;
};

// What a load of T fills: a new object for a data object, the list itself for a list.
template <typename T> struct LoadSaveTarget
{
    using type = std::shared_ptr<T>;
};
template <typename T> struct LoadSaveTarget<std::vector<T>>
{
    using type = std::vector<T>;
};

// A file format of data type T: save first, load second.
template <typename T> class LoadSaveFormat
{
public:
    virtual ~LoadSaveFormat() = default;

    virtual LoadSaveResult save(LoadSaveOptions &options, const T &data) const = 0;
    virtual LoadSaveResult load(LoadSaveOptions &options, typename LoadSaveTarget<T>::type &data) const = 0;
};
