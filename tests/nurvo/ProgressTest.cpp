#include "nurvo/AbstractProgress.h"
#include "nurvo/ConsoleProgress.h"
#include "nurvo/ProgressIncrementor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

void expectLogicError(const std::function<void()> &call, const std::string &message)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const std::logic_error &error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST(AbstractProgress, Counters)
{
    AbstractProgress progress(10);
    EXPECT_EQ(progress.current(), 0);
    EXPECT_EQ(progress.total(), 10);
    EXPECT_FALSE(progress.isCancelled());
    struct Step
    {
        int steps;
        int current;
    };
    for (const Step &step : {Step{4, 4}, Step{4, 8}, Step{4, 10}, Step{1, 10}, Step{0, 10}}) {
        progress.increment(step.steps);
        EXPECT_EQ(progress.current(), step.current) << step.steps;
    }
    progress.setTotal(12);
    EXPECT_EQ(progress.current(), 0);
    progress.increment(3);
    EXPECT_FLOAT_EQ(progress.progress(), 0.25f);
    expectLogicError([&] { progress.setTotal(-1); }, "Invalid total steps'");
    expectLogicError([&] { progress.increment(-1); }, "Invalid step incremet");
    EXPECT_EQ(progress.current(), 3);
    EXPECT_EQ(progress.total(), 12);
    expectLogicError([] { AbstractProgress negative(-1); }, "Invalid total steps'");
    EXPECT_FLOAT_EQ(AbstractProgress().progress(), 0.f);
}

TEST(ConsoleProgress, PrintsEachStep)
{
    struct Action
    {
        enum { Increment, SetTotal } kind;
        int value;
        const char *printed;
    };
    testing::internal::CaptureStdout();
    ConsoleProgress progress(4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const Action actions[] = {
        {Action::Increment, 1, "Progress: 1/4\n"},     {Action::Increment, 0, "Progress: 1/4\n"},
        {Action::SetTotal, 4, ""},                      {Action::SetTotal, 6, "Progress: 0/6\n"},
        {Action::Increment, 9, "Progress: 6/6\n"},
    };
    for (const Action &action : actions) {
        testing::internal::CaptureStdout();
        if (action.kind == Action::Increment)
            progress.increment(action.value);
        else
            progress.setTotal(action.value);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), action.printed) << action.value;
    }
}

class Stopping : public AbstractProgress
{
public:
    void checkCancel() override
    {
        if (stop)
            throw std::runtime_error("stopped");
    }
    bool stop = false;
};

TEST(ProgressIncrementor, CountsUnitsOfWork)
{
    { ProgressIncrementor nothing(nullptr, 1); }

    Stopping progress;
    progress.setTotal(5);
    { ProgressIncrementor unit(&progress, 1); }
    EXPECT_EQ(progress.current(), 1);
    // A unit left by an exception is counted.
    try {
        ProgressIncrementor unit(&progress, 1);
        throw std::runtime_error("failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(progress.current(), 2);
    // A stop before the unit starts: nothing is counted.
    progress.stop = true;
    EXPECT_THROW(ProgressIncrementor(&progress, 1), std::runtime_error);
    EXPECT_EQ(progress.current(), 2);
    EXPECT_THROW(ProgressIncrementor(nullptr, -1), std::logic_error);
}

} // namespace
