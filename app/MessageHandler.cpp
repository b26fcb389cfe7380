#include "app/MessageHandler.h"

#include <QByteArray>
#include <QMessageLogContext>

#include <iostream>

namespace {

void mute(std::ostream &stream)
{
    stream.clear(stream.rdstate() | std::ios_base::failbit);
}

} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!context.file)
        return;
    std::ostream &stream = (type == QtDebugMsg || type == QtInfoMsg) ? std::cout : std::cerr;
    stream.clear();
    const QByteArray text = message.toUtf8();
    stream.write(text.constData(), text.size());
    stream << std::endl;
    mute(stream);
}

void muteStandardStreams()
{
    mute(std::cout);
    mute(std::cerr);
}

void printError(const QString &message)
{
    QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).critical("%s", qUtf8Printable(message));
}
