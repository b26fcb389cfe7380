#pragma once

// Functions marked NURVO_HD run in kernels and in host code alike, so that the
// host tests check the arithmetic the device uses.
#ifdef __CUDACC__
#define NURVO_HD __host__ __device__ __forceinline__
#else
#define NURVO_HD inline
#endif
