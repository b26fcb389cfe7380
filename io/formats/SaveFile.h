#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file written all or nothing: the bytes go to a temporary file beside the
// target, which replaces the target only on commit. A failed, stopped or
// abandoned save leaves an existing file as it was.
class SaveFile
{
public:
    explicit SaveFile(const QString &path) : mFile(path) {}

    bool open() { return mFile.open(QIODevice::WriteOnly); }
    QSaveFile &device() { return mFile; }

    // Text or bytes collected here go out in large writes.
    QByteArray &buffer() { return mBuffer; }
    void flushIfFull()
    {
        if (mBuffer.size() >= (1 << 20))
            flush();
    }
    // Writes the collected bytes; a refused write makes commit fail.
    void flush();
    // Flushes and replaces the target; false when any write failed.
    bool commit();

private:
    QSaveFile mFile;
    QByteArray mBuffer;
    bool mFailed = false;
};
