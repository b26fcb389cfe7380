#include "align/cudasift/CudaSiftMatcher.h"

#include "align/cudasift/CudaCheck.h"
#include "align/cudasift/CudaSiftMatcherRules.h"
#include "align/cudasift/cudaSiftH.h"
#include "align/cudasift/matching.h"
#include "core/Approximator.h"

#include <QDebug>

#include <tbb/flow_graph.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Throws CudaException with the runtime's text (the Part's runtime_error).
void require(cudaError_t err)
{
    if (err != cudaSuccess)
        throw CudaException(cudaGetErrorString(err));
}

struct ResultArrays
{
    int *index = nullptr;
    float *ambiguity = nullptr;
    float *score = nullptr;
};

void allocateDevice(ResultArrays &arrays, std::size_t count)
{
    require(cudaMalloc(reinterpret_cast<void **>(&arrays.index), count * 4));
    require(cudaMalloc(reinterpret_cast<void **>(&arrays.ambiguity), count * 4));
    require(cudaMalloc(reinterpret_cast<void **>(&arrays.score), count * 4));
}

void allocateHost(ResultArrays &arrays, std::size_t count)
{
    require(cudaHostAlloc(reinterpret_cast<void **>(&arrays.index), count * 4, 0));
    require(cudaHostAlloc(reinterpret_cast<void **>(&arrays.ambiguity), count * 4, 0));
    require(cudaHostAlloc(reinterpret_cast<void **>(&arrays.score), count * 4, 0));
}

void freeDevice(ResultArrays &arrays)
{
    for (void *p : {static_cast<void *>(arrays.index), static_cast<void *>(arrays.ambiguity),
                    static_cast<void *>(arrays.score)})
        if (p)
            logCall(cudaFree(p));
    arrays = ResultArrays();
}

void freeHost(ResultArrays &arrays)
{
    for (void *p : {static_cast<void *>(arrays.index), static_cast<void *>(arrays.ambiguity),
                    static_cast<void *>(arrays.score)})
        if (p)
            logCall(cudaFreeHost(p));
    arrays = ResultArrays();
}

void copyToHost(const ResultArrays &device, ResultArrays &host, int count, cudaStream_t stream)
{
    const std::size_t bytes = std::size_t(count) * 4;
    require(cudaMemcpyAsync(host.index, device.index, bytes, cudaMemcpyDeviceToHost, stream));
    require(cudaMemcpyAsync(host.ambiguity, device.ambiguity, bytes, cudaMemcpyDeviceToHost, stream));
    require(cudaMemcpyAsync(host.score, device.score, bytes, cudaMemcpyDeviceToHost, stream));
}

cudasift::MatchFields fields(const ResultArrays &host) { return {host.index, host.ambiguity, host.score}; }

} // namespace

struct CudaSiftMatcher::DeviceState
{
    struct CachedView
    {
        SiftPoint *points = nullptr;
        int count = 0;
    };

    struct MatchSlot
    {
        SiftPointBuffer first;
        SiftPointBuffer second;
        ResultArrays forwardDevice, forwardHost, backwardDevice, backwardHost;
        std::uint64_t capacity = 0;
    };

    float ratio = 0.8f;
    bool mutual = true;
    int device = 0;
    int featuresPerView = 1;
    cudaStream_t uploadStream = nullptr;
    std::map<unsigned, CachedView> cache;
    cudasift::ViewCacheIndex cacheIndex;
    cudasift::MemoryBudget memory;
    std::atomic<std::uint64_t> budget{cudasift::kDefaultBudget};
    std::array<cudaStream_t, cudasift::kSlotCount> streams{};
    std::array<MatchSlot, cudasift::kSlotCount> matchSlots;

    ~DeviceState()
    {
        cudaSetDevice(device);
        cudaDeviceSynchronize();
        for (std::size_t s = 0; s < matchSlots.size(); ++s) {
            FreeSiftPoints(matchSlots[s].first);
            FreeSiftPoints(matchSlots[s].second);
            if (streams[s])
                cudaStreamDestroy(streams[s]);
        }
        if (uploadStream)
            cudaStreamDestroy(uploadStream);
        for (MatchSlot &slot : matchSlots) {
            freeDevice(slot.forwardDevice);
            freeHost(slot.forwardHost);
            freeDevice(slot.backwardDevice);
            freeHost(slot.backwardHost);
        }
        for (auto &entry : cache)
            if (entry.second.points)
                cudaFree(entry.second.points);
        cudaGetLastError();
    }

    void refreshBudget()
    {
        std::size_t freeBytes = 0, totalBytes = 0;
        if (cudaMemGetInfo(&freeBytes, &totalBytes) == cudaSuccess && freeBytes > 0)
            budget.exchange(cudasift::callBudget(memory, freeBytes, cacheIndex.bytes(), featuresPerView, mutual));
        cudaGetLastError();
    }

    void refreshSafety()
    {
        std::size_t freeBytes = 0, totalBytes = 0;
        if (cudaMemGetInfo(&freeBytes, &totalBytes) == cudaSuccess && freeBytes > 0)
            memory.safety = std::max(memory.memoryShare, cudasift::kMinimumSafety);
        cudaGetLastError();
    }

    void ensureResident(unsigned view, const mvg::features::Regions &regions, const std::set<unsigned> &pinned)
    {
        if (cacheIndex.contains(view)) {
            cacheIndex.touch(view);
            return;
        }
        CachedView entry;
        int n = int(regions.RegionCount());
        if (n > 0 && regions.DescriptorLength() == 128) {
            std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                const auto position = regions.GetRegionPosition(std::size_t(i));
                x[std::size_t(i)] = float(position.x());
                y[std::size_t(i)] = float(position.y());
            }
            require(cudaMalloc(reinterpret_cast<void **>(&entry.points), SiftPointBytes(std::size_t(n))));
            const auto *descriptors = static_cast<const std::uint8_t *>(regions.DescriptorRawData());
            bool uploaded = false;
            try {
                uploaded = UploadAndNormalizeSiftData(entry.points, descriptors, x.data(), y.data(), n, uploadStream);
                require(cudaStreamSynchronize(uploadStream));
            } catch (...) {
                cudaFree(entry.points);
                throw;
            }
            if (!uploaded) {
                logCall(cudaFree(entry.points));
                entry.points = nullptr;
                n = 0;
            }
        } else {
            n = 0;
        }
        entry.count = n;
        for (unsigned evicted : cacheIndex.admit(view, n, budget.load(), pinned)) {
            auto found = cache.find(evicted);
            if (found->second.points)
                logCall(cudaFree(found->second.points));
            cache.erase(found);
        }
        cache[view] = entry;
    }

    void sizeSlots(int maxCount)
    {
        const std::size_t count = std::size_t(maxCount);
        for (MatchSlot &slot : matchSlots) {
            if (slot.capacity >= count)
                continue;
            FreeSiftPoints(slot.first);
            FreeSiftPoints(slot.second);
            AllocSiftPoints(slot.first, maxCount, true, true);
            AllocSiftPoints(slot.second, maxCount, true, true);
            freeDevice(slot.forwardDevice);
            freeHost(slot.forwardHost);
            freeDevice(slot.backwardDevice);
            freeHost(slot.backwardHost);
            allocateDevice(slot.forwardDevice, count);
            allocateHost(slot.forwardHost, count);
            allocateDevice(slot.backwardDevice, count);
            allocateHost(slot.backwardHost, count);
            slot.capacity = count;
        }
        refreshSafety();
    }
};

CudaSiftMatcher::CudaSiftMatcher(bool mutual, int device, int featuresPerView, float ratio)
    : mState(std::make_unique<DeviceState>())
{
    DeviceState &s = *mState;
    s.ratio = ratio;
    s.mutual = mutual;
    s.device = device;
    s.featuresPerView = std::max(featuresPerView, 1);
    require(cudaSetDevice(device));
    SelectCudaDevice(device);
    std::size_t freeBytes = 0, totalBytes = 0;
    if (cudaMemGetInfo(&freeBytes, &totalBytes) == cudaSuccess && freeBytes > 0) {
        s.memory = cudasift::initialBudget(freeBytes, totalBytes, s.featuresPerView, mutual);
        s.budget.store(s.memory.budget);
    }
    cudaGetLastError();
    for (cudaStream_t &stream : s.streams)
        require(cudaStreamCreate(&stream));
    require(cudaStreamCreate(&s.uploadStream));
}

CudaSiftMatcher::~CudaSiftMatcher() = default;

std::size_t CudaSiftMatcher::viewBatchLimit() const
{
    return cudasift::viewBatchLimit(mState->budget.load(), mState->featuresPerView);
}

void CudaSiftMatcher::match(const std::shared_ptr<mvg::sfm::Regions_Provider> &provider, const PairSet &pairs,
                            mvg::matching::PairWiseMatchesContainer *output, Approximator::Stepper *stepper) const
{
    if (!provider || pairs.empty())
        return;
    run(provider, pairs, stepper, output);
}

void CudaSiftMatcher::run(const std::shared_ptr<mvg::sfm::Regions_Provider> &provider, const PairSet &pairs,
                          Approximator::Stepper *stepper, mvg::matching::PairWiseMatchesContainer *output) const
{
    if (!provider || pairs.empty())
        return;
    DeviceState &s = *mState;
    require(cudaSetDevice(s.device));
    s.refreshBudget();

    std::set<unsigned> views;
    for (const auto &pair : pairs) {
        views.insert(pair.first);
        views.insert(pair.second);
    }
    int maxCount = 0;
    for (unsigned view : views) {
        if (s.cacheIndex.contains(view)) {
            s.cacheIndex.touch(view);
        } else {
            const auto regions = provider->get(view);
            if (!regions || regions->RegionCount() == 0)
                continue;
            s.ensureResident(view, *regions, views);
        }
        const auto found = s.cache.find(view);
        if (found != s.cache.end())
            maxCount = std::max(maxCount, found->second.count);
    }
    require(cudaStreamSynchronize(s.uploadStream));
    if (maxCount == 0)
        return;

    std::size_t freeBytes = 0, totalBytes = 0;
    const std::uint64_t need = 4 * std::uint64_t(maxCount) * cudasift::kSlotBytesPerFeature + cudasift::kLowMemoryReserve;
    if (cudaMemGetInfo(&freeBytes, &totalBytes) == cudaSuccess && freeBytes < need) {
        cudaMemPool_t pool = nullptr;
        if (cudaDeviceGetDefaultMemPool(&pool, s.device) == cudaSuccess) {
            cudaMemPoolTrimTo(pool, 0);
            cudaMemGetInfo(&freeBytes, &totalBytes);
            qDebug().noquote() << "[CudaSift] low VRAM: free=" << (freeBytes >> 20) << "MB"
                               << "need=" << (need >> 20) << "MB"
                               << "budget max_vram=" << (s.budget.load() >> 20) << "safety=" << (s.memory.safety >> 20)
                               << "batch_limit=" << viewBatchLimit();
        }
    }
    cudaGetLastError();
    s.sizeSlots(maxCount);

    std::map<unsigned, cudasift::ViewPositions> positions;
    for (unsigned view : views) {
        if (!s.cache.count(view))
            continue;
        const auto regions = provider->get(view);
        cudasift::ViewPositions &p = positions[view];
        for (std::size_t i = 0; regions && i < regions->RegionCount(); ++i) {
            const auto position = regions->GetRegionPosition(i);
            p.x.push_back(float(position.x()));
            p.y.push_back(float(position.y()));
        }
    }

    std::mutex poolMutex, resultMutex;
    std::condition_variable poolFree;
    std::array<bool, cudasift::kSlotCount> busy{};
    auto matchPair = [&](const std::pair<unsigned, unsigned> &pair) {
        if (stepper)
            stepper->checkPoint();
        std::size_t slotIndex = 0;
        {
            std::unique_lock<std::mutex> lock(poolMutex);
            poolFree.wait(lock, [&] { return std::find(busy.begin(), busy.end(), false) != busy.end(); });
            slotIndex = std::size_t(std::find(busy.begin(), busy.end(), false) - busy.begin());
            busy[slotIndex] = true;
        }
        struct Release
        {
            std::mutex &mutex;
            std::condition_variable &cv;
            bool &flag;
            ~Release()
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    flag = false;
                }
                cv.notify_one();
            }
        } release{poolMutex, poolFree, busy[slotIndex]};

        // Pool threads carry no current device of their own.
        require(cudaSetDevice(s.device));
        DeviceState::MatchSlot &slot = s.matchSlots[slotIndex];
        const cudaStream_t stream = s.streams[slotIndex];
        const auto a = s.cache.find(pair.first), b = s.cache.find(pair.second);
        mvg::matching::IndMatches matches;
        if (a != s.cache.end() && b != s.cache.end() && a->second.count > 0 && b->second.count > 0 &&
            a->second.points && b->second.points && slot.first.devicePoints && slot.second.devicePoints) {
            const int count1 = a->second.count, count2 = b->second.count;
            require(cudaMemcpyAsync(slot.first.devicePoints, a->second.points, SiftPointBytes(std::size_t(count1)),
                                    cudaMemcpyDeviceToDevice, stream));
            require(cudaMemcpyAsync(slot.second.devicePoints, b->second.points, SiftPointBytes(std::size_t(count2)),
                                    cudaMemcpyDeviceToDevice, stream));
            slot.first.count = count1;
            slot.second.count = count2;
            if (s.mutual) {
                MatchBidirectional(slot.first, slot.second, stream);
                ExtractMatchFields(slot.first, slot.forwardDevice.index, slot.forwardDevice.ambiguity,
                                   slot.forwardDevice.score, stream);
                ExtractMatchFields(slot.second, slot.backwardDevice.index, slot.backwardDevice.ambiguity,
                                   slot.backwardDevice.score, stream);
                copyToHost(slot.forwardDevice, slot.forwardHost, count1, stream);
                copyToHost(slot.backwardDevice, slot.backwardHost, count2, stream);
            } else {
                MatchForward(slot.first, slot.second, stream);
                ExtractMatchFields(slot.first, slot.forwardDevice.index, slot.forwardDevice.ambiguity,
                                   slot.forwardDevice.score, stream);
                copyToHost(slot.forwardDevice, slot.forwardHost, count1, stream);
            }
            require(cudaStreamSynchronize(stream));
            const cudasift::MatchFields backward = fields(slot.backwardHost);
            matches = cudasift::acceptMatches(fields(slot.forwardHost), count1, s.mutual ? &backward : nullptr,
                                              count2, s.ratio);
            cudasift::dedupeMatches(matches, positions.at(pair.first), positions.at(pair.second));
        }
        std::lock_guard<std::mutex> lock(resultMutex);
        if (!matches.empty() && output)
            output->insert({mvg::Pair(pair.first, pair.second), std::move(matches)});
        if (stepper)
            stepper->step(1);
    };

    // positions is read by the bodies; make every entry exist before they run.
    for (const auto &pair : pairs) {
        positions[pair.first];
        positions[pair.second];
    }
    auto next = pairs.begin();
    tbb::flow::graph graph;
    tbb::flow::input_node<std::pair<unsigned, unsigned>> source(
        graph, [&](tbb::flow_control &control) -> std::pair<unsigned, unsigned> {
            if (stepper)
                stepper->checkPoint();
            if (next == pairs.end()) {
                control.stop();
                return {};
            }
            return *next++;
        });
    tbb::flow::function_node<std::pair<unsigned, unsigned>, tbb::flow::continue_msg, tbb::flow::queueing> body(
        graph, cudasift::kSlotCount, [&](const std::pair<unsigned, unsigned> &pair) {
            matchPair(pair);
            return tbb::flow::continue_msg();
        });
    tbb::flow::make_edge(source, body);
    try {
        source.activate();
        graph.wait_for_all();
    } catch (const std::exception &error) {
        qWarning() << "[CudaSift] EXCEPTION during matching:" << error.what();
        throw;
    }
    const cudaError_t pending = cudaGetLastError();
    s.refreshSafety();
    if (pending != cudaSuccess) {
        qWarning() << "[CudaSift] pending CUDA error after matching:" << cudaGetErrorString(pending);
        throw CudaException(cudaGetErrorString(pending));
    }
}
