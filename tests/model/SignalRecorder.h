#pragma once

#include <vector>

#include <QObject>

namespace korvenda::test {

// Records the bool argument of every emission of a signal (false for signals without one).
class SignalRecorder
{
public:
    template <typename Sender, typename Signal>
    SignalRecorder(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, [this](auto... args) { values.push_back((false || ... || bool(args))); });
    }

    int count() const { return int(values.size()); }

    std::vector<bool> values;
};

} // namespace korvenda::test
