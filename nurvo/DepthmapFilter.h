#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include <Eigen/Core>

class AbstractProgress;
class SrcView;
class Workspace;

// Confirms the depths of every reference view against its source views and
// writes one mask per view (255 confirmed, 0 not) to the workspace's mask
// path. Views are loaded ahead in a pipeline and shared through a cache, so a
// view needed by several reference views is read once.
class DepthmapFilter
{
public:
    // The loaded views of one run, one slot per workspace view.
    class SmartCache
    {
    public:
        SmartCache(DepthmapFilter *filter, std::size_t viewCount, bool geometric, std::int32_t maxSourceViews);

        // Builds and loads the view into its empty slot; false (slot left
        // empty) when its colour image, depth map or normal map cannot be read.
        // The caller holds mutex.
        bool load(std::int32_t view);
        // Empties the slots of views that no reference view uses; the caller holds mutex.
        void evictUnused();

        DepthmapFilter *filter;
        std::vector<std::shared_ptr<SrcView>> views;
        std::mutex mutex;
        std::vector<std::int32_t> useCounts;
        // Per reference view in the pipeline: its loaded source views, in list order.
        std::vector<std::vector<std::int32_t>> sourcesInUse;
        bool geometric;
        std::int32_t maxSourceViews;
    };

    // A view index and an integer pixel (x column, y row).
    using ViewPixel = std::tuple<std::int32_t, int, int>;

    explicit DepthmapFilter(std::shared_ptr<Workspace> workspace);

    // Writes the mask of every reference view that needs filtering and whose
    // maps load; views that fail to load are skipped. With skipExisting a view
    // whose mask already has a valid header of its size is kept. Throws
    // nurvo::IOError when a mask cannot be written and passes on the stop of
    // progress (may be null). Leaves no view in the cache after a normal end.
    void run(bool geometric, AbstractProgress *progress, bool skipExisting);

    // Returns whether at least minConsistentMatches view pixels of r's sources
    // confirm the depth of r at (x, y). Needs r and its sources in the cache.
    bool isConsistent(std::int32_t r, int x, int y) const;
    // Appends the pixels where the world point projects into r's sources
    // (inside [0, size - 1), in front of the camera), rounded half away from zero.
    void enqueueProjections(std::deque<ViewPixel> &queue, std::int32_t r, const Eigen::Vector3f &point) const;

    bool depthConsistent(const SrcView &source, const Eigen::Vector3f &point, float sourceDepth) const;
    bool colorConsistent(const Eigen::Vector3i &a, const Eigen::Vector3i &b) const;
    bool normalConsistent(const Eigen::Vector3f &a, const Eigen::Vector3f &b) const;
    bool reprojectionConsistent(const Eigen::Vector2f &projected, int x, int y) const;

    std::shared_ptr<Workspace> workspace;
    std::uint64_t maxLiveTokens = 3;
    std::int32_t maxSourceViews = 20;
    float maxRelativeDepthDifference = 0.02f;
    // Radians.
    float maxNormalAngle = 0.2617994f;
    // Pixels.
    float maxReprojectionError = 1.5f;
    float maxColorDistance = 100.f;
    std::int32_t minConsistentMatches = 5;
    // Derived by run.
    float maxReprojectionErrorSquared = 0.f;
    float maxColorDistanceSquared = 0.f;
    float minNormalCosine = 0.f;
    std::shared_ptr<SmartCache> cache;

private:
    // Whether the view has no mask of its size yet (or skipExisting is off).
    bool needsFiltering(std::int32_t view, bool geometric, bool skipExisting) const;
};

// Returns the squared colour distance of two RGB colours as the filter weighs
// it (red and blue by the mean red, green by 4).
float colorDistanceSquared(const Eigen::Vector3i &a, const Eigen::Vector3i &b);
