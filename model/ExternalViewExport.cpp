#include "model/ExternalViewExport.h"

#include "crs/CsHandler.h"

#include <stdexcept>

LoadSaveResult saveExternalViews(const std::shared_ptr<LoadSaveFormat<ExternalViewList>> &format,
                                 const ExternalViewList &views, const QString &path, Approximator::Proxy *progress,
                                 const CsHandler &cs)
{
    LoadSaveOptions options;
    options.fileName = path;
    options.progress = progress;
    options.csHandler = std::make_shared<CsHandler>(cs);
    const LoadSaveResult result = format->save(options, views);
    if (isLoadSaveError(result))
        throw std::invalid_argument(result.messages.join(QLatin1Char(' ')).toStdString());
    return result;
}
