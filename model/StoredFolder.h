#pragma once

#include <QDir>
#include <QString>

// Image and tile folders are held absolute in memory; project files store
// them relative to the file's own folder. While a scope lives, the image-set
// writers of its thread store absolute folders relative to the scope's
// folder. No current directory is involved, so other threads never see a
// folder move while a file is written.
class StoredFolderScope
{
public:
    explicit StoredFolderScope(const QDir &fileFolder);
    ~StoredFolderScope();
    StoredFolderScope(const StoredFolderScope &) = delete;
    StoredFolderScope &operator=(const StoredFolderScope &) = delete;

private:
    QString mPrevious;
};

// The text a file stores for folder: relative to the innermost scope's folder
// when the folder is absolute and a scope lives, else the folder's own path.
QString storedFolderPath(const QDir &folder);
