// The GPU SIFT module in a build without CUDA: every entry that would need a
// device throws CudaException, so callers take their CPU road.
#include "align/cudasift/AnatomySiftGpu.h"
#include "align/cudasift/CudaException.h"
#include "align/cudasift/CudaSiftMatcher.h"
#include "align/cudasift/cudaImage.h"
#include "align/cudasift/cudaSiftH.h"
#include "align/cudasift/matching.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void noCuda() { throw CudaException("CUDA is not available in this build"); }

} // namespace

void SelectCudaDevice(int) { std::fprintf(stderr, "No CUDA devices available\n"); }

void AllocSiftPoints(SiftPointBuffer &buffer, int capacity, bool, bool)
{
    buffer = SiftPointBuffer();
    buffer.capacity = capacity;
    noCuda();
}

void FreeSiftPoints(SiftPointBuffer &buffer)
{
    std::free(buffer.hostPoints);
    buffer = SiftPointBuffer();
}

void PrintSiftPoints(SiftPointBuffer &buffer)
{
    if (!buffer.hostPoints && buffer.capacity > 0)
        noCuda();
    std::fputs(FormatSiftPoints(buffer).c_str(), stdout);
}

void ExtractSiftPoints(SiftPointBuffer &, GpuImage &, int, double, float, float, bool, float *) { noCuda(); }
float *AllocSiftScratch(int, int, int, bool) { noCuda(); }
void FreeSiftScratch(float *memory)
{
    if (memory)
        noCuda();
}

bool UploadAndNormalizeSiftData(SiftPoint *, const std::uint8_t *, const float *, const float *, int n, CudaStream)
{
    if (n <= 0)
        return true;
    noCuda();
}

void MatchBidirectional(SiftPointBuffer &, SiftPointBuffer &, CudaStream) { noCuda(); }
void MatchForward(SiftPointBuffer &, SiftPointBuffer &, CudaStream) { noCuda(); }
void ExtractMatchFields(SiftPointBuffer &, int *, float *, float *, CudaStream) { noCuda(); }

GpuImage::GpuImage() = default;
GpuImage::~GpuImage() = default;
void GpuImage::AllocatePitched(int, int, int, bool, float *, float *) { noCuda(); }
double GpuImage::UploadToDevice() { noCuda(); }
double GpuImage::DownloadToHost() { noCuda(); }
double GpuImage::CreateTextureArray() { noCuda(); }
double GpuImage::CopyToTexture(GpuImage &, bool) { noCuda(); }

GpuTimer::GpuTimer() { noCuda(); }
GpuTimer::~GpuTimer() = default;
double GpuTimer::read() { noCuda(); }

struct CudaSiftMatcher::DeviceState
{
};

CudaSiftMatcher::CudaSiftMatcher(bool, int, int, float) { noCuda(); }
CudaSiftMatcher::~CudaSiftMatcher() = default;
std::size_t CudaSiftMatcher::viewBatchLimit() const { return 2; }

void CudaSiftMatcher::match(const std::shared_ptr<mvg::sfm::Regions_Provider> &, const PairSet &,
                            mvg::matching::PairWiseMatchesContainer *, Approximator::Stepper *) const
{
    noCuda();
}

void CudaSiftMatcher::run(const std::shared_ptr<mvg::sfm::Regions_Provider> &, const PairSet &, Approximator::Stepper *,
                          mvg::matching::PairWiseMatchesContainer *) const
{
    noCuda();
}

double SearchHomography(SiftPointBuffer &points, float *homography, int *inliers, int, float, float, float)
{
    *inliers = 0;
    for (int k = 0; k < 9; ++k)
        homography[k] = k % 4 == 0 ? 1.0f : 0.0f;
    if (!points.devicePoints || points.count < 8)
        return 0.0;
    noCuda();
}

namespace cudasift {

struct AnatomySiftPipeline::Impl
{
};

AnatomySiftPipeline::AnatomySiftPipeline(const AnatomySiftConfig &) { noCuda(); }
AnatomySiftPipeline::~AnatomySiftPipeline() = default;
bool AnatomySiftPipeline::extract(const unsigned char *, int, int, GpuSiftFeatures &) { noCuda(); }

void MakeDeviceCurrent(int) {}
CudaDeviceLimits QueryDeviceLimits(int) { return {}; }
int PrintDeviceInformation()
{
    std::fprintf(stderr, "Cannot count devices\n");
    noCuda();
}

} // namespace cudasift
