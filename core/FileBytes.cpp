#include "core/FileBytes.h"

#include "core/Approximator.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr std::int64_t kMiB = 1048576;

} // namespace

std::int64_t fileReadChunkSize(std::int64_t size)
{
    return size <= 104857699 ? kMiB : size / 100;
}

bool readFileBytesWithProgress(const QString &path, std::vector<unsigned char> &bytes,
                               Approximator::Proxy *proxy)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "error opening file:" << path;
        return false;
    }
    const std::int64_t size = file.size();
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        qDebug() << "error reading" << path << "of" << size << "bytes: not enough memory";
        return false;
    } catch (const std::length_error &) {
        qDebug() << "error reading" << path << "of" << size << "bytes: too large";
        return false;
    }

    const std::int64_t chunk = fileReadChunkSize(size);
    std::shared_ptr<Approximator::Stepper> stepper;
    if (proxy)
        stepper = proxy->asStepper(static_cast<std::size_t>(size));
    if (size == 0)
        return true;

    std::int64_t position = 0;
    while (position < size) {
        const qint64 read = file.read(reinterpret_cast<char *>(bytes.data()) + position,
                                      std::min(chunk, size - position));
        // A file that shrinks while it is read ends early: a failure, too.
        if (read <= 0) {
            qDebug() << "error reading" << read << file.errorString() << file.error();
            return false;
        }
        position += read;
        if (stepper) {
            stepper->step(static_cast<std::size_t>(read));
            if (position < size)
                stepper->checkPoint();
        }
    }
    return true;
}

bool readFileBytes(const QString &path, std::vector<unsigned char> &bytes)
{
    return readFileBytesWithProgress(path, bytes, nullptr);
}

bool writeFileBytes(const QString &path, const void *data, std::size_t length, Approximator::Proxy &proxy)
{
    proxy.checkPoint();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::shared_ptr<Approximator::Stepper> stepper = proxy.asStepper(length);
    const char *bytes = static_cast<const char *>(data);
    std::size_t written = 0;
    while (written < length) {
        stepper->checkPoint();
        const std::size_t piece = std::min<std::size_t>(length - written, kMiB);
        const qint64 result = file.write(bytes + written, static_cast<qint64>(piece));
        if (result <= 0)
            return false; // the save file is dropped uncommitted
        written += static_cast<std::size_t>(result);
        stepper->step(static_cast<std::size_t>(result));
    }
    return file.commit();
}
