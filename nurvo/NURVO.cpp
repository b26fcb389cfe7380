#include "nurvo/NURVO.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

constexpr int kCandidates = 7;

struct Hypothesis
{
    float depth = 0.f;
    Eigen::Vector3f normal = Eigen::Vector3f::Zero();
};

Eigen::Vector3f viewingDirection(const Eigen::Matrix3f &Kinv, int x, int y)
{
    return -(Kinv * Eigen::Vector3f(float(x), float(y), 1.f)).normalized();
}

// Writes one report line at once, so lines of parallel loops do not interleave.
void report(const std::string &text)
{
    std::cerr << text << std::flush;
}

void checkImageSize(const View &view, const char *what)
{
    if (view.image.Width() != view.width || view.image.Height() != view.height)
        throw std::invalid_argument(std::string("NURVO: the ") + what + " view's image does not have the view's size");
}

} // namespace

struct NURVO::LineScratch
{
    nurvo::WindowWeights window;
    std::vector<float> alpha;
    std::vector<float> weights;
    std::vector<float> similarities;
    std::vector<float> errors;
    std::vector<double> cumulative;
    std::vector<float> scores;
    std::array<long long, kCandidates> wins{};
};

NURVO::NURVO(std::shared_ptr<RefView> refView, std::vector<std::shared_ptr<SrcView>> srcViews, const Options &options,
             AbstractProgress *progress)
    : mOptions(options)
    , mConstants(options)
    , mRef(std::move(refView))
    , mSources(std::move(srcViews))
    , mProgress(progress)
    , mGenerator(5489u)
{
    mOptions.check();
    if (!mRef || mSources.empty())
        throw std::invalid_argument("NURVO: a reference view and at least one source view are needed");
    checkImageSize(*mRef, "reference");
    for (const auto &source : mSources) {
        if (!source)
            throw std::invalid_argument("NURVO: a source view is missing");
        checkImageSize(*source, "source");
    }

    const int w = mOptions.windowRadius, width = mRef->width, height = mRef->height;
    mPhotometric.windowRadius = w;
    mPhotometric.mean.resize(width, height, true, 0.f);
    mPhotometric.meanSquares.resize(width, height, true, 0.f);
#pragma omp parallel
    {
        nurvo::WindowWeights window;
#pragma omp for schedule(static)
        for (int y = w; y < height - w; ++y) {
            for (int x = w; x < width - w; ++x) {
                window.compute(mConstants, mRef->image, x, y, w);
                float sum = 0.f, sumSquares = 0.f;
                for (std::size_t i = 0; i < window.weights.size(); ++i) {
                    const float weighted = window.weights[i] * window.intensities[i];
                    sum += weighted;
                    sumSquares += weighted * window.intensities[i];
                }
                mPhotometric.mean(y, x) = sum / window.sum;
                mPhotometric.meanSquares(y, x) = sumSquares / window.sum;
            }
        }
    }

    mRef->depth.resize(width, height, true, 0.f);
    mRef->normal.resize(width, height, true, Eigen::Vector3f::Zero());
    initializeRefView();

    for (std::size_t s = 0; s < mSources.size(); ++s) {
        mSimilarity.emplace_back(width, height, true, 0.f);
        mBackward.emplace_back(width, height, true, 0.5f);
        mSelection.emplace_back(width, height, true, 0.5f);
        mPreviousSelection.emplace_back(width, height, true, 0.5f);
    }
}

NURVO::~NURVO() = default;

void NURVO::initializeRefView()
{
    std::cout << "initializeRefView" << " - begin" << std::endl;
    printDepthRange();
    const int width = mRef->width, height = mRef->height;
    const float depthMin = mOptions.depthMin, depthMax = mOptions.depthMax;

    std::vector<std::uint32_t> seeds(height);
    for (auto &seed : seeds)
        seed = static_cast<std::uint32_t>(mGenerator());
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        std::mt19937 generator(seeds[y]);
        for (int x = 0; x < width; ++x) {
            const float u = nurvo::uniformFloat(generator);
            if (mRef->depth(y, x) == 0.f)
                mRef->depth(y, x) = depthMin + u * (depthMax - depthMin);
        }
    }

    for (auto &seed : seeds)
        seed = static_cast<std::uint32_t>(mGenerator());
    const nurvo::RandomNormalGenerator randomNormal;
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        std::mt19937 generator(seeds[y]);
        for (int x = 0; x < width; ++x) {
            const Eigen::Vector3f v = viewingDirection(mRef->Kinv, x, y);
            Eigen::Vector3f &n = mRef->normal(y, x);
            const float cosine = std::max(-1.f, std::min(1.f, n.dot(v)));
            if (std::abs(n.norm() - 1.f) >= 1.1920929e-7f || cosine < nurvo::kNormalLimitCos)
                n = randomNormal(v, nurvo::kNormalLimitCos, generator);
        }
    }
    printDepthRange();
    std::cout << "initializeRefView" << " - end" << std::endl;
}

void NURVO::computeInitialColorSimilarities()
{
    std::cout << "computeInitialColorSimilarities" << " - begin" << std::endl;
    const int w = mOptions.windowRadius, width = mRef->width, height = mRef->height;
#pragma omp parallel
    {
        nurvo::WindowWeights window;
#pragma omp for schedule(static)
        for (int y = w; y < height - w; ++y) {
            // A stop skips the remaining rows; it is thrown after the region.
            if (cancelled())
                continue;
            for (int x = w; x < width - w; ++x) {
                const float depth = mRef->depth(y, x);
                if (depth == 0.f)
                    continue;
                window.compute(mConstants, mRef->image, x, y, w);
                for (std::size_t s = 0; s < mSources.size(); ++s)
                    mSimilarity[s](y, x) = nurvo::computeColorSimilarity(
                        mRef->Kinv, window, mPhotometric.mean(y, x), mPhotometric.meanSquares(y, x), x, y, depth,
                        mRef->normal(y, x), *mSources[s]);
            }
        }
    }
}

bool NURVO::run()
{
    checkCancel();
    computeInitialColorSimilarities();
    checkCancel();
    const int height = mRef->height, width = mRef->width;
    const DirectionTB topToBottom(height, width);
    const DirectionRL rightToLeft(height, width);
    const DirectionBT bottomToTop(height, width);
    const DirectionLR leftToRight(height, width);
    const Direction *directions[4] = {&topToBottom, &rightToLeft, &bottomToTop, &leftToRight};
    for (int i = 0; i < mOptions.iterations; ++i) {
        for (int j = 0; j < 4; ++j) {
            const int k = 4 * i + j;
            const float p = nurvo::sweepPerturbation(mOptions.perturbation, i, j);
            const float t = nurvo::stateTransitionProbability(k, mOptions.iterations);
            std::cout << "iter:" << i << " dir:" << j << std::endl;
            std::cout << "perturbation:" << p << " state_transition_probability:" << t << std::endl;
            sweep(*directions[j], p, t);
            std::swap(mSelection, mPreviousSelection);
            checkCancel();
        }
    }
    filter();
    for (const auto &entry : mHypothesisWins)
        std::cout << "hypothesis: " << entry.first << " -> " << entry.second << std::endl;
    return true;
}

void NURVO::sweep(const Direction &direction, float perturbation, float transition)
{
    const int w = mOptions.windowRadius;
    const int lines = direction.lineCount();
    std::vector<std::uint32_t> seeds(std::max(lines, 0));
    for (auto &seed : seeds)
        seed = static_cast<std::uint32_t>(mGenerator());
    // Lines are handed out 16 apart, so that threads working at the same time
    // on neighbouring columns do not write the same cache lines of the maps.
    constexpr int kSpread = 16;
    std::vector<int> order;
    order.reserve(std::max(lines - 2 * w, 0));
    for (int offset = 0; offset < kSpread; ++offset)
        for (int line = w + offset; line < lines - w; line += kSpread)
            order.push_back(line);
    const int count = static_cast<int>(order.size());
#pragma omp parallel
    {
        LineScratch scratch;
#pragma omp for schedule(dynamic, 1)
        for (int i = 0; i < count; ++i) {
            if (cancelled())
                continue;
            const int line = order[i];
            sweepLine(direction, line, seeds[line], perturbation, transition, scratch);
        }
#pragma omp critical
        for (int h = 0; h < kCandidates; ++h)
            if (scratch.wins[h] > 0)
                mHypothesisWins[h] += int(scratch.wins[h]);
    }
}

void NURVO::sweepLine(const Direction &direction, int line, std::uint32_t seed, float perturbation, float transition,
                      LineScratch &scratch)
{
    std::mt19937 generator(seed);
    const int w = mOptions.windowRadius;
    const int length = direction.lineLength();
    const int sources = static_cast<int>(mSources.size());
    const Eigen::Matrix3f &Kinv = mRef->Kinv;
    Image<float> &depthMap = mRef->depth;
    Image<Eigen::Vector3f> &normalMap = mRef->normal;

    for (int s = 0; s < sources; ++s) {
        float beta = 0.5f;
        for (int position = length - 1 - w; position >= w; --position) {
            int row, column;
            direction.pixelAt(line, position, row, column);
            beta = nurvo::MessageCalculator_backwardMessage(mConstants, mSimilarity[s](row, column), beta);
            mBackward[s](row, column) = beta;
        }
    }

    scratch.alpha.assign(sources, 0.5f);
    scratch.weights.resize(sources);
    const nurvo::RandomDepthGenerator randomDepth;
    const nurvo::RandomNormalGenerator randomNormal;
    const bool geometric = mOptions.geometricConsistency;
    const float clampMin = mOptions.depthMin, clampMax = mOptions.depthMax;
    const auto clampDepth = [clampMin, clampMax](float d) { return std::min(std::max(d, clampMin), clampMax); };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    for (int position = w; position < length - w; ++position) {
        int row, column, previousRow, previousColumn;
        direction.pixelAt(line, position, row, column);
        direction.pixelAt(line, std::max(position - 1, w), previousRow, previousColumn);
        const float d = depthMap(row, column);
        const Eigen::Vector3f n = normalMap(row, column);
        const float dPrevious = depthMap(previousRow, previousColumn);
        const Eigen::Vector3f nPrevious = normalMap(previousRow, previousColumn);
        if (std::abs(n.norm() - 1.f) > 0.1f) {
            std::ostringstream text;
            text << "error invalid normal at " << "row:" << row << " col:" << column << " = " << n << "\n";
            report(text.str());
        }

        const Eigen::Vector3f X = Kinv * Eigen::Vector3f(float(column), float(row), 1.f) * d;
        const float planeConstant = n.dot(X);
        for (int s = 0; s < sources; ++s) {
            const SrcView &source = *mSources[s];
            scratch.alpha[s] =
                nurvo::MessageCalculator_forwardMessage(mConstants, mSimilarity[s](row, column), scratch.alpha[s]);
            const float selection = nurvo::SelectionProbability(scratch.alpha[s], mBackward[s](row, column),
                                                                mPreviousSelection[s](row, column), transition);
            float priors[3] = {
                nurvo::triangulationPrior(mConstants, nurvo::triangulationAngle(X, source.C)),
                nurvo::resolutionPrior(Kinv, source, column, row, w, n, planeConstant),
                nurvo::incidentPrior(mConstants, nurvo::incidentAngle(X, n, source.C)),
            };
            static const char *const names[3] = {"triangulation_prior: ", "resolution_prior: ", "incident_prior: "};
            for (int i = 0; i < 3; ++i) {
                if (std::isnan(priors[i])) {
                    report(names[i] + std::to_string(priors[i]) + "\n");
                    priors[i] = 0.f;
                }
            }
            const float prior = priors[1] * priors[0] * priors[2];
            if (std::isnan(prior) || prior < 0.f) {
                std::ostringstream text;
                text << "geometric_prior_probability: " << prior << " row:" << row << " col:" << column
                     << " src_id:" << s << "\n";
                report(text.str());
            }
            if (std::isnan(selection) || selection < 0.f) {
                std::ostringstream text;
                text << "selection_probability: " << selection << " row:" << row << " col:" << column
                     << " src_id:" << s << "\n";
                report(text.str());
            }
            scratch.weights[s] = selection * prior;
        }

        const Eigen::Vector3f v = viewingDirection(Kinv, column, row);
        const float dPerturbed = clampDepth(randomDepth.perturb(d, perturbation, generator));
        const Eigen::Vector3f nPerturbed = randomNormal.perturb(n, v, perturbation, generator);
        const Eigen::Vector3f nRandom = randomNormal(v, nurvo::kNormalLimitCos, generator);
        Eigen::Vector3f nMean = n + nPrevious;
        if (nMean.norm() > 0.f)
            nMean.normalize();
        const Hypothesis candidates[kCandidates] = {
            {d, n},
            {clampDepth(nurvo::propagateDepth(Kinv, column, row, previousColumn, previousRow, dPrevious, nPrevious)),
             nPrevious},
            {d, nRandom},
            {(d + dPrevious) / 2.f, nMean},
            {dPerturbed, n},
            {d, nPerturbed},
            {dPerturbed, nPerturbed},
        };

        scratch.window.compute(mConstants, mRef->image, column, row, w);
        const float mean = mPhotometric.mean(row, column), meanSquares = mPhotometric.meanSquares(row, column);
        scratch.similarities.assign(std::size_t(sources) * kCandidates, nan);
        if (geometric)
            scratch.errors.assign(std::size_t(sources) * kCandidates, nan);
        const auto similarityOf = [&](int s, int h) {
            if (h == 0)
                return mSimilarity[s](row, column);
            float &cached = scratch.similarities[std::size_t(s) * kCandidates + h];
            if (std::isnan(cached))
                cached = nurvo::computeColorSimilarity(Kinv, scratch.window, mean, meanSquares, column, row,
                                                       candidates[h].depth, candidates[h].normal, *mSources[s]);
            return cached;
        };
        const auto score = [&](int s, int h) {
            float value = similarityOf(s, h);
            if (geometric) {
                float &error = scratch.errors[std::size_t(s) * kCandidates + h];
                if (std::isnan(error))
                    error = nurvo::reprojectionError(*mRef, *mSources[s], column, row, candidates[h].depth,
                                                     mOptions.maxReprojectionError);
                value -= mOptions.geometricConsistencyWeight * error;
            }
            return value;
        };
        const int best = nurvo::bestHypothesis(scratch.weights, mOptions.monteCarloSamples, kCandidates, generator,
                                               score, scratch.cumulative, scratch.scores);
        ++scratch.wins[best];

        depthMap(row, column) = candidates[best].depth;
        normalMap(row, column) = candidates[best].normal;
        for (int s = 0; s < sources; ++s) {
            const float c = similarityOf(s, best);
            mSimilarity[s](row, column) = c;
            scratch.alpha[s] = nurvo::MessageCalculator_forwardMessage(mConstants, c, scratch.alpha[s]);
            mSelection[s](row, column) = nurvo::SelectionProbability(scratch.alpha[s], mBackward[s](row, column),
                                                                      mPreviousSelection[s](row, column), transition);
        }
    }
}

void NURVO::filter()
{
    std::cout << "filter" << " - begin" << std::endl;
    const float threshold = nurvo::filterThreshold(mConstants, mOptions);
    const int width = mRef->width, height = mRef->height;
    const float halfPi = 1.5707964f;
    // Pixels are independent, so the rows may run in parallel.
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float depth = mRef->depth(y, x);
            const Eigen::Vector3f X = mRef->Kinv * Eigen::Vector3f(float(x), float(y), 1.f) * depth;
            const Eigen::Vector3f n = mRef->normal(y, x);
            int support = 0;
            for (std::size_t s = 0; s < mSources.size(); ++s) {
                const SrcView &source = *mSources[s];
                if (!(nurvo::triangulationAngle(X, source.C) > mOptions.filterMinTriangulationAngle))
                    continue;
                if (!(nurvo::incidentAngle(X, n, source.C) < halfPi))
                    continue;
                if (mOptions.filterBySelectionProbability && !(mPreviousSelection[s](y, x) >= threshold))
                    continue;
                if (mOptions.filterGeometricConsistency &&
                    !(nurvo::reprojectionError(*mRef, source, x, y, depth, mOptions.maxReprojectionError) <
                      mOptions.filterMaxReprojectionError))
                    continue;
                ++support;
            }
            if (support < mOptions.filterMinSources) {
                mRef->depth(y, x) = 0.f;
                mRef->normal(y, x).setZero();
            }
        }
    }
    std::cout << "filter" << " - end" << std::endl;
}

void NURVO::printDepthRange() const
{
    const Image<float> &depth = mRef->depth;
    const float minimum = depth.size() ? depth.minCoeff() : 0.f;
    const float maximum = depth.size() ? depth.maxCoeff() : 0.f;
    std::cout << "ref.depth.min: " << minimum << " max: " << maximum << std::endl;
}

void NURVO::checkCancel()
{
    if (mProgress)
        mProgress->checkCancel();
}

bool NURVO::cancelled() const
{
    if (!mProgress)
        return false;
    mProgress->checkCancel();
    return mProgress->isCancelled();
}
