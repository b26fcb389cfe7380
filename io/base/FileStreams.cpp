#include "io/base/FileStreams.h"

#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "io/base/CommitableOutput.h"
#include "io/base/StreamWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

namespace HolmvarenAvro {
namespace {

class FileOutputStream : public avro::OutputStream, public CommitableOutput
{
public:
    FileOutputStream(const QString &path, uint64_t expectedSize, Approximator::Proxy *proxy)
        : mFile(path)
        , mBuffer(new uint8_t[kFileBufferSize])
        , mWindow(mBuffer.get(), kFileBufferSize)
    {
        if (!mFile.open(QIODevice::WriteOnly))
            throw tr_exception("AvroTrException", "file_cannot_write");
        if (proxy)
            mStepper = proxy->asStepper(expectedSize);
    }

    ~FileOutputStream() override
    {
        if (mStepper)
            mStepper->step(mStepper->total());
    }

    bool next(uint8_t **data, size_t *len) override
    {
        if (mWindow.exhausted())
            flush();
        mWindow.handOut(data, len);
        return true;
    }

    void backup(size_t len) override { mWindow.backup(len); }
    uint64_t byteCount() const override { return mWindow.total(); }

    void flush() override
    {
        const size_t used = mWindow.position();
        const qint64 written = mFile.write(reinterpret_cast<const char *>(mBuffer.get()), static_cast<qint64>(used));
        if (written != static_cast<qint64>(used))
            throw tr_exception("AvroTrException", "file_write_failed");
        if (mStepper) {
            mStepper->checkPoint();
            mStepper->step(used);
        }
        mWindow.restart(kFileBufferSize);
    }

    void commit() override
    {
        if (mWindow.position() != 0)
            flush();
        if (!mFile.commit())
            throw tr_exception("AvroTrException", "file_write_failed");
    }

    void cancel() override { mFile.cancelWriting(); }

private:
    QSaveFile mFile;
    std::shared_ptr<Approximator::Stepper> mStepper;
    std::unique_ptr<uint8_t[]> mBuffer;
    OutputWindow mWindow;
};

class FileInputStream : public avro::InputStream
{
public:
    FileInputStream(const QString &path, Approximator::Proxy *proxy)
        : mFile(path)
        , mBuffer(new uint8_t[kFileBufferSize])
        , mWindow(mBuffer.get(), 0)
    {
        if (!QFileInfo::exists(path))
            throw tr_exception("AvroTrException", "file_non_existent");
        if (!mFile.open(QIODevice::ReadOnly))
            throw tr_exception("AvroTrException", "file_cannot_read");
        if (proxy)
            mStepper = proxy->asStepper(static_cast<size_t>(mFile.size()));
    }

    bool next(const uint8_t **data, size_t *len) override
    {
        if (mWindow.exhausted()) {
            const qint64 got = mFile.read(reinterpret_cast<char *>(mBuffer.get()), kFileBufferSize);
            if (got < 0)
                throw tr_exception("AvroTrException", "file_read_failed");
            if (mStepper) {
                mStepper->checkPoint();
                mStepper->step(static_cast<size_t>(got));
            }
            if (got == 0)
                return false;
            mWindow.restart(static_cast<size_t>(got));
        }
        mWindow.handOut(data, len);
        return true;
    }

    void backup(size_t len) override { mWindow.backup(len); }

    void skip(size_t len) override
    {
        const size_t rest = len - mWindow.skip(len);
        if (rest == 0)
            return;
        if (!mFile.seek(mFile.pos() + static_cast<qint64>(rest)))
            throw tr_exception("AvroTrException", "file_cannot_seek");
        mWindow.skipUnbuffered(rest);
    }

    uint64_t byteCount() const override { return mWindow.total(); }

    uint64_t bytesLeft() const override
    {
        const qint64 size = mFile.size();
        return size > 0 && uint64_t(size) > mWindow.total() ? uint64_t(size) - mWindow.total() : 0;
    }

private:
    QFile mFile;
    std::shared_ptr<Approximator::Stepper> mStepper;
    std::unique_ptr<uint8_t[]> mBuffer;
    InputWindow mWindow;
};

} // namespace

std::unique_ptr<avro::OutputStream> openFileOutputStream(const QString &path, uint64_t expectedSize,
                                                         Approximator::Proxy *proxy)
{
    return std::make_unique<FileOutputStream>(path, expectedSize, proxy);
}

std::unique_ptr<avro::InputStream> openFileInputStream(const QString &path, Approximator::Proxy *proxy)
{
    return std::make_unique<FileInputStream>(path, proxy);
}

} // namespace HolmvarenAvro
