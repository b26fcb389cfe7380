#include "core/ProcessPriority.h"

#include <sys/resource.h>
#include <unistd.h>

bool setProcessPriority(int priorityClass)
{
    int niceness = 20;
    if (priorityClass == 1)
        niceness = 30;
    else if (priorityClass == 2)
        niceness = 40;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(getpid()), niceness) == 0;
}
