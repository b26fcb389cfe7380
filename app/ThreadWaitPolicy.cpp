#include "app/ThreadWaitPolicy.h"

#include <cstdlib>

#include <unistd.h>

void restartWithPassiveThreadWaits(char **argv)
{
    if (std::getenv("OMP_WAIT_POLICY"))
        return;
    if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // The restart failed: the runtime of this process already chose its
    // policy, and a child started later should not inherit a changed one.
    unsetenv("OMP_WAIT_POLICY");
}
