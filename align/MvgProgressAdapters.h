#pragma once

#include "camera/mvg/system/C_Progress.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Approximator {
class Proxy;
class Stepper;
} // namespace Approximator

// Progress objects that the structure-from-motion engines drive, reporting
// into the program's Approximator tree and carrying its pause and stop into
// the engines. Ticks may come from OpenMP and TBB workers at once.
namespace HolmvarenIfaceMvgCommon {

// One Approximator step per tic. The first restart turns the proxy into a
// stepper of that many units; later restarts change nothing.
class ProgressStepperR : public mvg::system::C_Progress
{
public:
    // proxy is not owned and must outlive the adapter.
    explicit ProgressStepperR(Approximator::Proxy *proxy);
    ~ProgressStepperR() override;

    // Blocks while paused; throws the translated "stopped" once halted
    // (outside OpenMP regions).
    void restart(std::uint64_t expectedCount, const std::string &message = std::string()) override;

protected:
    // Blocks while paused, checks for a stop as restart does, then steps by 1.
    void tick() override;

private:
    Approximator::Proxy *mProxy;
    std::shared_ptr<Approximator::Stepper> mStepper;
};

// Maps a fixed sequence of engine stages, each opened by a restart, onto
// weighted ranges of one stepper. Inside a stage the stepper follows the
// stage's count, one step short of the range end; the end is reached at the
// next restart or at destruction. The stepper never moves back.
class ProgressResetter : public mvg::system::C_Progress
{
public:
    // stepper is not owned and must outlive the adapter. With weights that sum
    // above 0 the stepper's total is split into one range per weight.
    ProgressResetter(Approximator::Stepper &stepper, const std::vector<double> &weights);
    // Advances the stepper to the end of the current range (one step without ranges).
    ~ProgressResetter() override;

    // Opens the next stage (the first call opens the first). Blocks while
    // paused; throws the translated "stopped" once halted (outside OpenMP regions).
    void restart(std::uint64_t expectedCount, const std::string &message = std::string()) override;
    // Blocks while paused; true once the run is halted.
    bool isCanceled() const override;

    // The range boundaries on the stepper (one more than the stages; empty without stages).
    const std::vector<std::uint64_t> &boundaries() const { return mBoundaries; }

protected:
    // Blocks while paused, never throws; a tic arriving while another maps
    // one returns at once.
    void tick() override;
    // Steps the stepper up to target; never back.
    virtual void advanceTo(std::uint64_t target);

private:
    Approximator::Stepper &mStepper;
    bool mFirstRestartPending = true;
    std::vector<std::uint64_t> mBoundaries;
    std::size_t mPhaseIndex = 0;
    // Written by restarts, read by tics of worker threads.
    std::atomic<std::uint64_t> mPhaseExpectedCount{0};
    std::atomic<std::uint64_t> mPhaseBegin{0};
    std::atomic<std::uint64_t> mPhaseEnd{0};
    std::atomic_flag mBusy = ATOMIC_FLAG_INIT;
};

} // namespace HolmvarenIfaceMvgCommon
