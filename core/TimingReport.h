#pragma once

#include <chrono>
#include <map>
#include <ostream>
#include <string>

// Per-stage wall-clock times of one run, printed as a table with percentages.
// The owner sets lastLap to the start of the run and sets or adds to total.
struct TimingReport
{
    // Milliseconds per stage, ordered by name.
    std::map<std::string, double> stages;
    // Milliseconds of the whole run.
    double total = 0.0;
    // Time of the latest lap.
    std::chrono::steady_clock::time_point lastLap = std::chrono::steady_clock::now();

    // Adds the whole milliseconds since lastLap to stage, then restarts the lap.
    void lap(const std::string &stage);
    // Writes the rows TOTAL, UNKNOWN (total minus the stages) and each stage;
    // the stream's formatting state is restored afterwards.
    void print(const std::string &title, std::ostream &out) const;
};
