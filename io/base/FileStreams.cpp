#include "io/base/FileStreams.h"

#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "io/avro/Exception.h"
#include "io/base/CommitableOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace HolmvarenAvro {
namespace {

class FileOutputStream : public avro::OutputStream, public CommitableOutput
{
public:
    FileOutputStream(const QString &path, uint64_t expectedSize, Approximator::Proxy *proxy)
        : mFile(path)
        , mBuffer(new uint8_t[kFileBufferSize])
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
        if (mUsed == kFileBufferSize)
            flush();
        *data = mBuffer.get() + mUsed;
        *len = kFileBufferSize - mUsed;
        mTotal += *len;
        mUsed = kFileBufferSize;
        return true;
    }

    void backup(size_t len) override
    {
        if (len > mUsed)
            throw avro::Exception("Cannot back up more than was handed out");
        mUsed -= len;
        mTotal -= len;
    }

    uint64_t byteCount() const override { return mTotal; }

    void flush() override
    {
        const qint64 written = mFile.write(reinterpret_cast<const char *>(mBuffer.get()), static_cast<qint64>(mUsed));
        if (written != static_cast<qint64>(mUsed))
            throw tr_exception("AvroTrException", "file_write_failed");
        if (mStepper) {
            mStepper->checkPoint();
            mStepper->step(mUsed);
        }
        mUsed = 0;
    }

    void commit() override
    {
        if (mUsed != 0)
            flush();
        if (!mFile.commit())
            throw tr_exception("AvroTrException", "file_write_failed");
    }

    void cancel() override { mFile.cancelWriting(); }

private:
    QSaveFile mFile;
    std::shared_ptr<Approximator::Stepper> mStepper;
    std::unique_ptr<uint8_t[]> mBuffer;
    size_t mUsed = 0;
    uint64_t mTotal = 0;
};

class FileInputStream : public avro::InputStream
{
public:
    FileInputStream(const QString &path, Approximator::Proxy *proxy)
        : mFile(path)
    {
        if (!QFileInfo::exists(path))
            throw tr_exception("AvroTrException", "file_non_existent");
        if (!mFile.open(QIODevice::ReadOnly))
            throw tr_exception("AvroTrException", "file_cannot_read");
        mBuffer.reset(new uint8_t[kFileBufferSize]);
        if (proxy)
            mStepper = proxy->asStepper(static_cast<size_t>(mFile.size()));
    }

    bool next(const uint8_t **data, size_t *len) override
    {
        if (mPos == mEnd) {
            const qint64 got = mFile.read(reinterpret_cast<char *>(mBuffer.get()), kFileBufferSize);
            if (got < 0)
                throw tr_exception("AvroTrException", "file_read_failed");
            if (mStepper) {
                mStepper->checkPoint();
                mStepper->step(static_cast<size_t>(got));
            }
            if (got == 0)
                return false;
            mPos = 0;
            mEnd = static_cast<size_t>(got);
        }
        *data = mBuffer.get() + mPos;
        *len = mEnd - mPos;
        mTotal += *len;
        mPos = mEnd;
        return true;
    }

    void backup(size_t len) override
    {
        if (len > mPos)
            throw avro::Exception("Cannot back up more than was handed out");
        mPos -= len;
        mTotal -= len;
    }

    void skip(size_t len) override
    {
        const size_t buffered = std::min(len, mEnd - mPos);
        mPos += buffered;
        mTotal += buffered;
        const size_t rest = len - buffered;
        if (rest == 0)
            return;
        if (!mFile.seek(mFile.pos() + static_cast<qint64>(rest)))
            throw tr_exception("AvroTrException", "file_cannot_seek");
        mTotal += rest;
    }

    uint64_t byteCount() const override { return mTotal; }

private:
    QFile mFile;
    std::shared_ptr<Approximator::Stepper> mStepper;
    std::unique_ptr<uint8_t[]> mBuffer;
    size_t mPos = 0;
    size_t mEnd = 0;
    uint64_t mTotal = 0;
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
