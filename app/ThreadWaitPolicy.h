#pragma once

// OpenMP worker threads of the libraries we use (Open3D, PCL, our own loops)
// busy-wait at every barrier by default. On a machine whose cores are all
// taken, those spinning threads steal the time the working ones need: a
// project that opens in one second can take many. The runtime reads its wait
// policy once, when the process is loaded, so the program asks for passive
// waits by starting itself again with OMP_WAIT_POLICY=passive. A policy the
// user set is kept. Returns only when no restart happened (the policy was
// already set, or the restart failed, in which case the program runs on as it
// is).
void restartWithPassiveThreadWaits(char **argv);
