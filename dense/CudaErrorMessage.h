#pragma once

#include <QString>

// The user's message for a CUDA error code of the GPU depth-map computation
// (translation context "HolReconstruction"): out of memory (2), insufficient
// driver (35), no device (100), out of resources (701), else the unknown
// error naming the code.
QString cudaErrorMessage(int code);
