#include "model/StoredFolder.h"

namespace {

thread_local QString gFileFolder;

} // namespace

StoredFolderScope::StoredFolderScope(const QDir &fileFolder)
    : mPrevious(gFileFolder)
{
    gFileFolder = fileFolder.absolutePath();
}

StoredFolderScope::~StoredFolderScope()
{
    gFileFolder = mPrevious;
}

QString storedFolderPath(const QDir &folder)
{
    if (gFileFolder.isEmpty() || folder.isRelative())
        return folder.path();
    return QDir(QDir(gFileFolder).relativeFilePath(folder.absolutePath())).path();
}
