#pragma once

#include <exception>

class HolmvarenApp;

// Reports an exception that escaped the start-up or the event loop: logs it
// (a record without source file), prints its text on standard error and, when
// the application object exists in GUI mode, shows it in the error popup.
// Returns the process exit status, which is non-zero.
int reportUncaughtException(std::exception_ptr error, HolmvarenApp *app);
