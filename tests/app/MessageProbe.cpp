#include "app/MessageHandler.h"
#include "app/UncaughtException.h"

#include <QMessageLogger>

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

// Usage: korvenda_message_probe records|fatal|std-exception|string-exception|other-exception
int main(int argc, char **argv)
{
    qInstallMessageHandler(messageHandler);
    muteStandardStreams();
    const char *mode = argc > 1 ? argv[1] : "";
    const QMessageLogger unnamed;
    const QMessageLogger named(__FILE__, __LINE__, Q_FUNC_INFO);

    if (std::strcmp(mode, "records") == 0) {
        std::cout << "direct output before" << std::endl;
        std::cerr << "direct error before" << std::endl;
        unnamed.debug("unnamed debug");
        unnamed.info("unnamed info");
        unnamed.warning("unnamed warning");
        unnamed.critical("unnamed critical");
        named.debug("debug text");
        named.info("info text");
        named.warning("warning text");
        named.critical("critical text");
        named.critical("%s", "");
        named.info("%s", "Čeština 日本語");
        std::cout << "direct output after" << std::endl;
        std::cerr << "direct error after" << std::endl;
        printError(QStringLiteral("printed error"));
        return 0;
    }
    if (std::strcmp(mode, "fatal") == 0) {
        named.fatal("fatal text");
        return 0;
    }
    try {
        if (std::strcmp(mode, "std-exception") == 0)
            throw std::runtime_error("File does not exist");
        if (std::strcmp(mode, "string-exception") == 0)
            throw std::string("Ελληνικά");
        throw 42;
    } catch (...) {
        return reportUncaughtException(std::current_exception(), nullptr);
    }
}
