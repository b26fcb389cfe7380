#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace korvenda::test {

// Collects the debug-log messages written while it lives (from any thread).
class MessageCapture
{
public:
    MessageCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        messages().clear();
        mPrevious = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(mPrevious); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return messages();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        messages().append(message);
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

    QtMessageHandler mPrevious = nullptr;
};

} // namespace korvenda::test
