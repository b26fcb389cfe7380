#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace mvg::system {

// Progress and cancellation of the structure-from-motion code. A stage calls
// restart with its count of units, then increments once per unit; long loops
// ask isCanceled. Every member may be called from several threads at once.
class C_Progress
{
public:
    // As after restart(expectedCount).
    explicit C_Progress(std::uint64_t expectedCount = 1);
    virtual ~C_Progress() = default;
    C_Progress(const C_Progress &) = delete;
    C_Progress &operator=(const C_Progress &) = delete;

    // Starts a new phase: count, tic and next tic count 0; an expected count of 0 is stored as 1.
    virtual void restart(std::uint64_t expectedCount, const std::string &message = std::string());
    // Returns true once the run should stop; the base never cancels.
    virtual bool isCanceled() const;

    // Adds n to the count; calls tick when the count has reached the next tic count.
    // Returns the new count.
    std::uint64_t operator+=(std::uint64_t n);
    std::uint64_t operator++() { return *this += 1; }

    std::uint64_t count() const { return m_count.load(); }
    std::uint64_t expectedCount() const { return m_expectedCount.load(); }
    std::uint32_t tic() const { return m_tic.load(); }

protected:
    // Called by the increment when the count reaches the next tic count; the base does nothing,
    // so with the next tic count left at 0 it runs on every increment.
    virtual void tick();

    std::atomic<std::uint64_t> m_count{0};
    std::atomic<std::uint64_t> m_expectedCount{1};
    std::atomic<std::uint64_t> m_nextTicCount{0};
    std::atomic<std::uint32_t> m_tic{0};
};

} // namespace mvg::system
