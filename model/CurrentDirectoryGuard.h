#pragma once

#include <QDir>
#include <QString>

// Puts the process's current directory back unless released.
class CurrentDirectoryGuard
{
public:
    CurrentDirectoryGuard() : mPath(QDir::currentPath()) {}
    ~CurrentDirectoryGuard()
    {
        if (!mReleased)
            QDir::setCurrent(mPath);
    }
    CurrentDirectoryGuard(const CurrentDirectoryGuard &) = delete;
    CurrentDirectoryGuard &operator=(const CurrentDirectoryGuard &) = delete;

    void release() { mReleased = true; }

private:
    QString mPath;
    bool mReleased = false;
};
