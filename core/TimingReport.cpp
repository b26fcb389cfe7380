#include "core/TimingReport.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

// Digits of trunc(value), 0 having one; a minus sign counts as one more.
int decimalDigits(double value)
{
    value = std::trunc(value);
    int digits = value < 0 ? 2 : 1;
    for (value = std::fabs(value); value >= 10.0; value = std::trunc(value / 10.0))
        ++digits;
    return digits;
}

// The share of ms in total, always at least 7 characters: "100.0 %",
// " 45.6 %", "  4.6 %"; per mille truncated, not rounded.
std::string percentage(double ms, double total)
{
    if (ms >= total)
        return "100.0 %";
    const double share = ms / total * 1000.0;
    if (!(total > 0.0) || std::isnan(share))
        return "   -- %"; // a negative time against no total has no share
    const long long perMille = static_cast<long long>(std::trunc(std::max(share, -1e15)));
    std::ostringstream text;
    if (perMille >= 0) {
        text << (perMille < 100 ? "  " : " ") << perMille / 10 << '.' << perMille % 10 << " %";
        return text.str();
    }
    // Overlapping stages make the rest negative: the signed share, right-aligned.
    text << '-' << -perMille / 10 << '.' << -perMille % 10 << " %";
    const std::string s = text.str();
    return s.size() < 7 ? std::string(7 - s.size(), ' ') + s : s;
}

void printRow(std::ostream &out, const std::string &name, double ms, double total, int nameWidth,
              int secondsWidth)
{
    out << std::right << std::setw(nameWidth) << name << ": " << percentage(ms, total) << " ("
        << std::fixed << std::setprecision(2) << std::setw(secondsWidth) << ms / 1000.0 << " seconds)\n";
}

} // namespace

void TimingReport::lap(const std::string &stage)
{
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastLap);
    stages[stage] += static_cast<double>(elapsed.count());
    lastLap = std::chrono::steady_clock::now();
}

void TimingReport::print(const std::string &title, std::ostream &out) const
{
    const std::ios_base::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    const std::streamsize width = out.width();
    const char fill = out.fill();

    int nameWidth = 0;
    int secondsWidth = 0;
    double sum = 0.0;
    for (const auto &[name, ms] : stages) {
        nameWidth = std::max(nameWidth, static_cast<int>(name.size()));
        secondsWidth = std::max(secondsWidth, decimalDigits(ms / 1000.0) + 3);
        sum += ms;
    }

    out << "\n--- Timing report";
    if (!title.empty())
        out << " (" << title << "):\n";
    else
        out << ":\n";
    out.fill(' ');
    printRow(out, "TOTAL", total, total, nameWidth, secondsWidth);
    printRow(out, "UNKNOWN", total - sum, total, nameWidth, secondsWidth);
    for (const auto &[name, ms] : stages)
        printRow(out, name, ms, total, nameWidth, secondsWidth);
    out << '\n';
    out.flush();

    out.flags(flags);
    out.precision(precision);
    out.width(width);
    out.fill(fill);
}
