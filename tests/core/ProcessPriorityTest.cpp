#include "core/ProcessPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Run in a child process, so the test program keeps its own priority.
TEST(ProcessPriority, LowersTheOwnProcess)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool changed = setProcessPriority(1);
        const int niceness = getpriority(PRIO_PROCESS, 0);
        _exit(changed && niceness == 19 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
