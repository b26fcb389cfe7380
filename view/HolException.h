#pragma once

#include <QException>

#include <string>

// The failure of a long task carried from its worker thread to the GUI thread
// through a QFuture: a UTF-8 message.
class HolException : public QException
{
public:
    explicit HolException(const char *message);

    const char *what() const noexcept override;
    void raise() const override;
    HolException *clone() const override;

private:
    std::string mMessage;
};
