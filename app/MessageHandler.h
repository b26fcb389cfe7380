#pragma once

#include <QString>
#include <QtGlobal>

class QMessageLogContext;

// The program's one Qt message handler: prints a record's text (UTF-8, then a
// line feed) only when the record carries a source file name; debug and info
// records go to standard output, all others to standard error. Takes no lock.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Puts std::cout and std::cerr into the fail state, so that every write
// through them is discarded; only messageHandler lifts it for one write.
void muteStandardStreams();

// Prints message on standard error through the message handler (a critical
// record that carries this file's name).
void printError(const QString &message);
