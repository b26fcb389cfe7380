#include "model/LoadSaveCalls.h"

#include "crs/CsHandler.h"

#include <stdexcept>

LoadSaveOptions makeLoadSaveOptions(const QString &path, Approximator::Proxy *progress, const CsHandler &handler)
{
    return LoadSaveOptions{path, progress, std::make_shared<CsHandler>(handler)};
}

void throwOnLoadSaveError(const LoadSaveResult &result)
{
    if (isLoadSaveError(result))
        throw std::invalid_argument(result.messages.join(QLatin1Char(' ')).toStdString());
}
