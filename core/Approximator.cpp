#include "core/Approximator.h"

#include <QCoreApplication>
#include <QDebug>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Approximator {

namespace {

// Bound of every estimate (about 31,700 years), so sums stay far from overflow.
constexpr double kMaxMilliseconds = 1e15;

// Whole milliseconds of ms, truncated toward zero; NaN gives 0 and values
// beyond the bound are clamped, so no undefined conversion happens.
milliseconds toMilliseconds(double ms)
{
    if (std::isnan(ms))
        return milliseconds(0);
    ms = std::clamp(ms, -kMaxMilliseconds, kMaxMilliseconds);
    return milliseconds(static_cast<std::int64_t>(ms));
}

bool isUsableCost(double cost)
{
    return cost > 0.0 && std::isfinite(cost);
}

int registerMetaTypes()
{
    return qRegisterMetaType<std::chrono::milliseconds>("std::chrono::milliseconds");
}

} // namespace

// --- Keys

Keys::Keys(RunControl &control)
    : mControl(control)
{
}

void Keys::set(int key, const QVariant &value)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.insert(key, value);
    }
    emit changed();
}

QVariant Keys::value(int key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mValues.value(key);
}

// --- RunControl

RunControl::~RunControl()
{
    if (mHeld)
        mPauseMutex.unlock();
}

void RunControl::waitIfPaused()
{
    if (mPaused.load() && !mHalted.load()) {
        mPauseMutex.lock();
        mPauseMutex.unlock();
    }
}

void RunControl::pause()
{
    if (mHeld || mHalted.load())
        return;
    mPaused.exchange(true);
    mPauseMutex.lock();
    mHeld = true;
}

bool RunControl::resume()
{
    if (mHeld) {
        mHeld = false;
        mPauseMutex.unlock();
    }
    return mPaused.exchange(false);
}

void RunControl::stop()
{
    mHalted.exchange(true);
    if (mHeld) {
        mHeld = false;
        mPauseMutex.unlock();
    }
}

// --- Base

Base::Base(Keys *keys)
    : mKeys(keys)
{
    static const int metaTypeId = registerMetaTypes();
    Q_UNUSED(metaTypeId)
    connect(keys, &Keys::changed, this, &Base::keysChanged);
}

void Base::checkPoint() const
{
    RunControl &control = runControl();
    control.waitIfPaused();
    // omp_get_level also counts single-thread regions, which omp_in_parallel
    // does not; an exception must never leave any OpenMP region.
    if (control.isHalted() && omp_get_level() == 0)
        throw std::runtime_error(
            QCoreApplication::translate("ApproximatorHalter", "stopped").toStdString());
}

void Base::keysChanged()
{
}

// --- weight functions

namespace Fn {

WeightFunction Constant(double c)
{
    return [c](const Keys &) { return c; };
}

WeightFunction Linear(int key)
{
    return [key](const Keys &keys) { return keys.value(key).toDouble(); };
}

WeightFunction Square(int key)
{
    return [key](const Keys &keys) {
        const double v = keys.value(key).toDouble();
        return v * v;
    };
}

} // namespace Fn

// --- Stepper

Stepper::Stepper(Keys *keys, std::size_t total)
    : Base(keys)
{
    setTotal(total);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mStartTime = mLastStepTime = Clock::now();
}

Stepper::~Stepper()
{
    try {
        runControl().waitIfPaused();
        if (runControl().isHalted())
            return;
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (mDone != mTotal)
            qDebug() << "Stepper non-finished destruct (" << mDone << "/" << mTotal << ")";
        if (mTotal == 0)
            mTotal = 1;
        mDone = mTotal;
        emitProgress();
    } catch (...) {
        // A receiver that throws must not take the destructor down.
    }
}

void Stepper::setTotal(std::size_t n)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (n == mTotal)
        return;
    mTotal = n;
    mDone = std::min(mDone, mTotal);
    emitProgress();
}

void Stepper::step(std::size_t n)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mDone >= mTotal)
        return;
    mDone = n >= mTotal - mDone ? mTotal : mDone + n;
    mLastStepTime = Clock::now();
    reportThrottled();
}

std::uint64_t Stepper::done() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mDone;
}

std::uint64_t Stepper::total() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mTotal;
}

void Stepper::reportThrottled()
{
    if (Clock::now() - mLastReportTime > std::chrono::nanoseconds(199'999'999) || mDone == mTotal)
        emitProgress();
}

void Stepper::emitProgress()
{
    const auto elapsed = std::chrono::duration_cast<milliseconds>(mLastStepTime - mStartTime);
    double fraction = 0.0;
    milliseconds remaining(0);
    if (mTotal != 0) {
        fraction = static_cast<double>(mDone) / static_cast<double>(mTotal);
        if (mDone != 0)
            remaining = toMilliseconds((1.0 - fraction) * static_cast<double>(elapsed.count()) / fraction);
    }
    emit progressChanged(fraction, elapsed, remaining);
    mLastReportTime = Clock::now();
}

// --- Main

Main::Main(Keys *keys, std::size_t phaseCount)
    : Base(keys)
{
    resize(phaseCount);
}

Main::~Main()
{
    // Steppers still held by the phase proxies complete when the phases go;
    // their reports must not reach this half-destroyed Main.
    for (Phase &phase : mPhases) {
        disconnect(phase.progressConnection);
        disconnect(phase.statusConnection);
    }
}

void Main::resize(std::size_t n)
{
    // Declared before the lock, so removed phases (and any stepper their
    // proxies hold, which may wait on a pause) go after it is released.
    std::vector<Phase> removed;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    while (mPhases.size() < n) {
        const std::size_t index = mPhases.size();
        Phase phase;
        phase.weightFunction = Fn::Constant(1.0);
        phase.proxy = std::make_shared<Proxy>(&keys());
        Proxy *proxy = phase.proxy.get();
        phase.progressConnection = connect(
            proxy, &Base::progressChanged, proxy,
            [this, index](double fraction, milliseconds elapsed, milliseconds remaining) {
                onPhaseProgress(index, fraction, elapsed, remaining);
            },
            Qt::DirectConnection);
        phase.statusConnection =
            connect(proxy, &Base::statusChanged, this, &Base::statusChanged, Qt::DirectConnection);
        mPhases.push_back(std::move(phase));
    }
    while (mPhases.size() > n) {
        Phase &phase = mPhases.back();
        disconnect(phase.progressConnection);
        disconnect(phase.statusConnection);
        removed.push_back(std::move(phase));
        mPhases.pop_back();
    }
    mPhaseStates.resize(n);
    updateCostsLocked();
}

void Main::setPhase(std::size_t index, const WeightFunction &weightFunction, const QString &name,
                    double weight)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (index >= mPhases.size())
        throw std::out_of_range("Approximator::Main::setPhase: phase index out of range");
    Phase &phase = mPhases[index];
    phase.weight = weight;
    phase.weightFunction = weightFunction;
    if (!name.isNull())
        phase.name = name;
    updateCostsLocked();
}

Proxy &Main::proxy(std::size_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (index >= mPhases.size())
        throw std::out_of_range("Approximator::Main::proxy: phase index out of range");
    return *mPhases[index].proxy;
}

std::size_t Main::phaseCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mPhases.size();
}

void Main::onPhaseProgress(std::size_t index, double fraction, milliseconds elapsed,
                           milliseconds remaining)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (index >= mPhaseStates.size())
        return;
    PhaseState &state = mPhaseStates[index];
    state.fraction = fraction;
    state.elapsed = elapsed;
    state.remaining = remaining;
    if (fraction > 0.0)
        state.started = true;
    const Progress progress = computeProgressLocked();
    emit progressChanged(progress.fraction, progress.elapsed, progress.remaining);
}

void Main::updateCosts()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    updateCostsLocked();
}

Progress Main::computeProgress() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return computeProgressLocked();
}

double Main::totalCost() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mTotalCost;
}

void Main::keysChanged()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    updateCostsLocked();
    const Progress progress = computeProgressLocked();
    emit progressChanged(progress.fraction, progress.elapsed, progress.remaining);
}

void Main::updateCostsLocked()
{
    double total = 0.0;
    for (const Phase &phase : mPhases)
        total += phase.weight * phase.weightFunction(keys());
    mTotalCost = total;
}

Progress Main::computeProgressLocked() const
{
    Progress progress;
    if (mPhases.empty())
        return progress;

    bool anyStarted = false;
    double startedCost = 0.0;
    for (std::size_t i = 0; i < mPhases.size(); ++i) {
        const PhaseState &state = mPhaseStates[i];
        if (!state.started)
            continue;
        anyStarted = true;
        const double cost = mPhases[i].weight * mPhases[i].weightFunction(keys());
        startedCost += cost;
        // Phases that all cost nothing give no fraction rather than NaN.
        if (isUsableCost(mTotalCost))
            progress.fraction += state.fraction * cost / mTotalCost;
        progress.elapsed += state.elapsed;
        progress.remaining += state.remaining;
    }

    // Unstarted phases are estimated at the time per unit of cost of the
    // started ones; started phases of no cost give no estimate.
    if (anyStarted && isUsableCost(startedCost)) {
        const double time = static_cast<double>((progress.elapsed + progress.remaining).count());
        for (std::size_t j = 0; j < mPhases.size(); ++j) {
            if (mPhaseStates[j].started)
                continue;
            const double cost = mPhases[j].weight * mPhases[j].weightFunction(keys());
            progress.remaining += toMilliseconds(cost * (time / startedCost));
        }
    }

    if (progress.fraction > 1.0)
        progress.fraction = 1.0;
    return progress;
}

// --- Proxy

Proxy::Proxy(Keys *keys)
    : Base(keys)
{
}

Proxy::~Proxy()
{
    std::shared_ptr<Stepper> stepper;
    std::shared_ptr<Main> main;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        stepper.swap(mOwnStepper);
        main.swap(mOwnMain);
    }
    // Released here, while the proxy still relays the completion reports.
    stepper.reset();
    main.reset();
}

template <typename T>
std::shared_ptr<T> Proxy::createLocked(std::size_t n)
{
    if (mCastDone)
        throw std::runtime_error("Approximator mutliple cast");
    auto node = std::make_shared<T>(&keys(), n);
    mCastDone = true;
    connect(node.get(), &Base::progressChanged, this, &Base::progressChanged, Qt::DirectConnection);
    connect(node.get(), &Base::statusChanged, this, &Base::statusChanged, Qt::DirectConnection);
    return node;
}

template <typename T>
std::shared_ptr<T> Proxy::cast(std::size_t n)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return createLocked<T>(n);
}

template std::shared_ptr<Stepper> Proxy::cast<Stepper>(std::size_t n);
template std::shared_ptr<Main> Proxy::cast<Main>(std::size_t n);

std::shared_ptr<Stepper> Proxy::asStepper(std::size_t n)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mOwnStepper)
        mOwnStepper = createLocked<Stepper>(n);
    return mOwnStepper;
}

std::shared_ptr<Main> Proxy::asMain(std::size_t n)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mOwnMain)
        mOwnMain = createLocked<Main>(n);
    return mOwnMain;
}

void Proxy::finish()
{
    const std::shared_ptr<Stepper> stepper = asStepper(1);
    checkPoint();
    stepper->step(1);
}

bool Proxy::castDone() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCastDone;
}

// --- Run

Run::Run()
    : mKeys(mControl)
    , mRoot(&mKeys)
{
}

Run::~Run()
{
    mControl.resume();
}

} // namespace Approximator
