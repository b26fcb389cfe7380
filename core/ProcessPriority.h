#pragma once

// Lowers the scheduling priority of the own process: niceness 30 for class 1,
// 40 for class 2, 20 for any other class (the system caps it at its maximum).
// Returns false when the change is refused.
bool setProcessPriority(int priorityClass);
