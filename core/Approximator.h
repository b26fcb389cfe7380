#pragma once

#include <QMap>
#include <QMetaObject>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

Q_DECLARE_METATYPE(std::chrono::milliseconds)

// Progress estimation and cancellation of one run: a tree of nodes grown from
// one root proxy. Reports climb the tree synchronously in the reporting thread.
namespace Approximator {

using std::chrono::milliseconds;

class RunControl;

// Integer-keyed values read by the phase-weight functions of a tree, and the
// link to the run control of the tree. Owned by the owner of the tree.
class Keys : public QObject
{
    Q_OBJECT

public:
    // control is not owned and must outlive the keys and every node on them.
    explicit Keys(RunControl &control);

    // Stores value under key (overwriting) and emits changed, also when the
    // value is the same. Thread-safe; nodes of another thread hear of it
    // through that thread's event loop.
    void set(int key, const QVariant &value);
    // Returns the stored value, or an invalid QVariant. Thread-safe.
    QVariant value(int key) const;

    RunControl &runControl() const { return mControl; }

signals:
    void changed();

private:
    RunControl &mControl;
    mutable std::mutex mMutex;
    QMap<int, QVariant> mValues;
};

// Pause and stop of one run. pause, resume and stop are called by the owner
// from its own thread; waitIfPaused and the flags from any thread.
class RunControl
{
public:
    RunControl() = default;
    // Releases a pause still held, so the mutex is never destroyed locked.
    ~RunControl();
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    // Blocks while the run is paused and not halted.
    void waitIfPaused();

    // Sets paused and takes the pause mutex; a second pause does nothing.
    void pause();
    // Releases the pause mutex when held and clears paused; returns the former
    // value of paused.
    bool resume();
    // Sets halted and releases a pause so that waiting workers wake up.
    // Paused is left as it was. Halted is final.
    void stop();

    bool isHalted() const { return mHalted.load(); }
    bool isPaused() const { return mPaused.load(); }

private:
    QMutex mPauseMutex;
    std::atomic<bool> mHalted{false};
    std::atomic<bool> mPaused{false};
    // Whether the owner holds mPauseMutex; touched only by the owner's thread.
    bool mHeld = false;
};

// Base of every node of the tree.
class Base : public QObject
{
    Q_OBJECT

public:
    // keys is not owned and must outlive the node.
    explicit Base(Keys *keys);

    // Check point between units of work: blocks while the run is paused and,
    // outside OpenMP parallel regions, throws std::runtime_error with the
    // translated "stopped" once the run is halted.
    void checkPoint() const;

    Keys &keys() const { return *mKeys; }
    RunControl &runControl() const { return mKeys->runControl(); }

signals:
    void progressChanged(double fraction, std::chrono::milliseconds elapsed,
                         std::chrono::milliseconds remaining);
    void statusChanged(bool isError, const QString &text);

public slots:
    virtual void keysChanged();

private:
    Keys *mKeys;
};

// Returns the weight of a phase for the current keys.
using WeightFunction = std::function<double(const Keys &)>;

namespace Fn {
// Returns c.
WeightFunction Constant(double c);
// Returns the value of key as double, 0 when the key is missing.
WeightFunction Linear(int key);
// Returns the square of the value of key.
WeightFunction Square(int key);
} // namespace Fn

// Counted units of work. Reports at most every 200 ms, and always when done
// reaches total. Its methods are serialised internally and may be called from
// several threads.
class Stepper : public Base
{
    Q_OBJECT

public:
    Stepper(Keys *keys, std::size_t total);
    // Blocks while paused; unless halted, completes the stepper with a report
    // of fraction 1.
    ~Stepper() override;

    void setTotal(std::size_t n);
    // Adds n finished units, clamped to the total; ignored once complete.
    void step(std::size_t n = 1);

    std::uint64_t done() const;
    std::uint64_t total() const;

private:
    using Clock = std::chrono::steady_clock;

    void reportThrottled();
    void emitProgress();

    // Recursive: a receiver of a report may read the stepper again.
    mutable std::recursive_mutex mMutex;
    std::uint64_t mDone = 0;
    std::uint64_t mTotal = 0;
    Clock::time_point mStartTime{};
    Clock::time_point mLastStepTime{};
    Clock::time_point mLastReportTime{};
};

class Proxy;

// The fraction, elapsed and remaining time of a node.
struct Progress
{
    double fraction = 0.0;
    milliseconds elapsed{0};
    milliseconds remaining{0};
};

// Weighted phases, each with a child proxy for the sub-operation doing it.
// Reports from phases running on several threads are serialised internally.
class Main : public Base
{
    Q_OBJECT

public:
    struct Phase
    {
        double weight = 1.0;
        WeightFunction weightFunction;
        QString name;
        std::shared_ptr<Proxy> proxy;
        // Connections from the proxy to this Main, cut before the phase goes.
        QMetaObject::Connection progressConnection;
        QMetaObject::Connection statusConnection;
    };

    struct PhaseState
    {
        bool started = false;
        double fraction = std::numeric_limits<double>::quiet_NaN();
        milliseconds elapsed{0};
        milliseconds remaining{0};
    };

    Main(Keys *keys, std::size_t phaseCount);
    ~Main() override;

    // Appends or removes phases at the end; emits nothing.
    void resize(std::size_t n);
    // Sets the weight of phase index; a null name keeps the old one. Emits
    // nothing; throws std::out_of_range for an index past the phases.
    void setPhase(std::size_t index, const WeightFunction &weightFunction,
                  const QString &name = QString(), double weight = 1.0);
    // Returns the child proxy of phase index, to hand to its sub-operation.
    Proxy &proxy(std::size_t index) const;
    std::size_t phaseCount() const;

    // Stores the report of phase index (started once its fraction is above 0)
    // and emits the combined progress; not throttled.
    void onPhaseProgress(std::size_t index, double fraction, milliseconds elapsed,
                         milliseconds remaining);
    // Recomputes the total cost: sum of weight x weight function(keys).
    void updateCosts();
    // Returns the combination of the started phases, with the unstarted ones
    // estimated at the started phases' time per unit of cost.
    Progress computeProgress() const;
    double totalCost() const;

public slots:
    void keysChanged() override;

private:
    void updateCostsLocked();
    Progress computeProgressLocked() const;

    mutable std::recursive_mutex mMutex;
    std::vector<Phase> mPhases;
    std::vector<PhaseState> mPhaseStates;
    double mTotalCost = 0.0;
};

// The handle a long operation receives; turned once into a Stepper or a Main.
class Proxy : public Base
{
public:
    explicit Proxy(Keys *keys);
    ~Proxy() override;

    // Creates a node of T (Stepper of n units or Main of n phases) held only by
    // the caller; throws "Approximator mutliple cast" when already turned.
    template <typename T>
    std::shared_ptr<T> cast(std::size_t n);
    // Returns the proxy's own stepper, creating it with n units the first time.
    std::shared_ptr<Stepper> asStepper(std::size_t n);
    // Returns the proxy's own Main, creating it with n phases the first time.
    std::shared_ptr<Main> asMain(std::size_t n);
    // Marks the work done: a one-unit own stepper, a check point, one step.
    void finish();

    bool castDone() const;

private:
    template <typename T>
    std::shared_ptr<T> createLocked(std::size_t n);

    mutable std::mutex mMutex;
    bool mCastDone = false;
    std::shared_ptr<Stepper> mOwnStepper;
    std::shared_ptr<Main> mOwnMain;
};

extern template std::shared_ptr<Stepper> Proxy::cast<Stepper>(std::size_t n);
extern template std::shared_ptr<Main> Proxy::cast<Main>(std::size_t n);

// The owner's record of one run: run control, keys and root proxy. Destroyed
// in reverse order, so nodes still held by the root complete first.
class Run
{
public:
    Run();
    // Ends a pause still held, so completing nodes do not block.
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    RunControl &control() { return mControl; }
    Keys &keys() { return mKeys; }
    Proxy &root() { return mRoot; }

private:
    RunControl mControl;
    Keys mKeys;
    Proxy mRoot;
};

} // namespace Approximator
