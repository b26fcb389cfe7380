#include "core/FileHandle.h"

#include <utility>

FileHandle::FileHandle(std::FILE *stream) noexcept
    : mStream(stream)
{
}

FileHandle::~FileHandle()
{
    close();
}

FileHandle::FileHandle(FileHandle &&other) noexcept
    : mStream(std::exchange(other.mStream, nullptr))
{
}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other) {
        close();
        mStream = std::exchange(other.mStream, nullptr);
    }
    return *this;
}

void FileHandle::close() noexcept
{
    if (mStream) {
        std::fclose(mStream);
        mStream = nullptr;
    }
}

FileHandle openFile(const QString &path, const QString &mode)
{
    return FileHandle(std::fopen(path.toUtf8().constData(), mode.toUtf8().constData()));
}
