#pragma once

#include "align/cudasift/CudaSiftTypes.h"

#include <cstdint>

// Descriptor upload and matching of the GPU SIFT module. Every function queues
// its work on the given stream and returns without waiting; results are valid
// once the caller has synchronised the stream. A rejected launch or a failed
// check throws CudaException.
struct CUstream_st;
using CudaStream = CUstream_st *;

// Builds n records at devicePoints from n x 128 descriptor bytes and the x and
// y positions (host arrays, unchanged until the stream is synchronised).
// Returns false (match fields reset) when its scratch memory is unavailable.
bool UploadAndNormalizeSiftData(SiftPoint *devicePoints, const std::uint8_t *descriptors, const float *x,
                                const float *y, int n, CudaStream stream);

// Best and second-best partners of every point of both lists (cuBLAS products
// in chunks of 512 rows; falls back to MatchForward both ways).
void MatchBidirectional(SiftPointBuffer &first, SiftPointBuffer &second, CudaStream stream);
// Best and second-best partners of every point of the first list (tiled search).
void MatchForward(SiftPointBuffer &first, SiftPointBuffer &second, CudaStream stream);
// Copies matchIndex, secondBestRatio and score of every point into device arrays.
void ExtractMatchFields(SiftPointBuffer &points, int *indices, float *ratios, float *scores, CudaStream stream);

// The homography (row-major 3 x 3, last element 1) with the most points
// mapped within thresh pixels of their matches, over loops samples (rounded up
// to 16) of four points whose score exceeds minScore and whose
// secondBestRatio is below maxAmbiguity; the identity and 0 inliers when fewer
// than 8 points pass. Runs on the default stream and waits. Returns the GPU
// milliseconds, 0 when the list has no device array or fewer than 8 points.
double SearchHomography(SiftPointBuffer &points, float *homography, int *inliers, int loops, float minScore,
                        float maxAmbiguity, float thresh);
